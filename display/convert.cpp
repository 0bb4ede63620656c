// The converters' formulas, one Pixel at a time (the reference every vector
// variant must match, and the fallback), the choice of variant at start-up, and
// request_converter. The vector variants live in convert_simd.cpp.
#include "display/convert.h"

#include <array>
#include <cstring>

#include "display/convert_variants.h"

namespace {

// Rows may start at any address, so a Pixel is read without assuming its alignment.
inline Pixel load(const Pixel* source, std::uint32_t i)
{
    Pixel p;
    std::memcpy(&p, reinterpret_cast<const std::uint8_t*>(source) + std::size_t(i) * 4, sizeof p);
    return p;
}

inline std::uint32_t red(Pixel p) { return p >> 16 & 0xFF; }
inline std::uint32_t green(Pixel p) { return p >> 8 & 0xFF; }
inline std::uint32_t blue(Pixel p) { return p & 0xFF; }

inline void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

}  // namespace

void convert_xrgb8888_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    std::memcpy(destination, source, std::size_t(count) * 4);
}

void convert_xbgr8888_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 4) {
        const Pixel p = load(source, i);
        destination[0] = std::uint8_t(red(p));
        destination[1] = std::uint8_t(green(p));
        destination[2] = std::uint8_t(blue(p));
        destination[3] = 0;
    }
}

void convert_rgb888_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 3) {
        const Pixel p = load(source, i);
        destination[0] = std::uint8_t(blue(p));
        destination[1] = std::uint8_t(green(p));
        destination[2] = std::uint8_t(red(p));
    }
}

void convert_bgr888_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 3) {
        const Pixel p = load(source, i);
        destination[0] = std::uint8_t(red(p));
        destination[1] = std::uint8_t(green(p));
        destination[2] = std::uint8_t(blue(p));
    }
}

void convert_rgb565_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = load(source, i);
        put16(destination, (red(p) >> 3) << 11 | (green(p) >> 2) << 5 | blue(p) >> 3);
    }
}

void convert_bgr565_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = load(source, i);
        put16(destination, (blue(p) >> 3) << 11 | (green(p) >> 2) << 5 | red(p) >> 3);
    }
}

void convert_rgb555_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = load(source, i);
        put16(destination, (red(p) >> 3) << 10 | (green(p) >> 3) << 5 | blue(p) >> 3);
    }
}

void convert_bgr555_scalar(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = load(source, i);
        put16(destination, (blue(p) >> 3) << 10 | (green(p) >> 3) << 5 | red(p) >> 3);
    }
}

namespace {

// Static initialisers may run before libgcc has read CPUID: ask it to first.
bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool cpu_has_avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}

using Paths = std::array<ConvertVariant, 5>;

Paths paths(Converter scalar, Converter sse2, Converter avx2, Converter avx512, Converter avx512_stream)
{
    return {{
        {"scalar", scalar, true, false},
        {"sse2", sse2, true, false},
        {"avx2", avx2, cpu_has_avx2(), false},
        {"avx512", avx512, cpu_has_avx512(), false},
        {"avx512-stream", avx512_stream, cpu_has_avx512(), true},
    }};
}

const Paths xrgb8888_paths = paths(convert_xrgb8888_scalar, convert_xrgb8888_sse2, convert_xrgb8888_avx2,
                                   convert_xrgb8888_avx512, convert_xrgb8888_avx512_stream);
const Paths xbgr8888_paths = paths(convert_xbgr8888_scalar, convert_xbgr8888_sse2, convert_xbgr8888_avx2,
                                   convert_xbgr8888_avx512, convert_xbgr8888_avx512_stream);
const Paths rgb888_paths = paths(convert_rgb888_scalar, convert_rgb888_sse2, convert_rgb888_avx2,
                                 convert_rgb888_avx512, convert_rgb888_avx512_stream);
const Paths bgr888_paths = paths(convert_bgr888_scalar, convert_bgr888_sse2, convert_bgr888_avx2,
                                 convert_bgr888_avx512, convert_bgr888_avx512_stream);
const Paths rgb565_paths = paths(convert_rgb565_scalar, convert_rgb565_sse2, convert_rgb565_avx2,
                                 convert_rgb565_avx512, convert_rgb565_avx512_stream);
const Paths bgr565_paths = paths(convert_bgr565_scalar, convert_bgr565_sse2, convert_bgr565_avx2,
                                 convert_bgr565_avx512, convert_bgr565_avx512_stream);
const Paths rgb555_paths = paths(convert_rgb555_scalar, convert_rgb555_sse2, convert_rgb555_avx2,
                                 convert_rgb555_avx512, convert_rgb555_avx512_stream);
const Paths bgr555_paths = paths(convert_bgr555_scalar, convert_bgr555_sse2, convert_bgr555_avx2,
                                 convert_bgr555_avx512, convert_bgr555_avx512_stream);

// The widest usable variant that keeps ordinary stores. Non-temporal stores
// measured three times slower on a 640 x 480 frame, with or without the
// presenter's read of the surface that follows (it then finds the surface in
// memory, not in cache); they win only on frames far beyond the last-level
// cache (4096 x 2160: by a third, or a tenth counting the read).
Converter pick(const Paths& from)
{
    Converter best = from[0].run;
    for (const ConvertVariant& path : from)
        if (path.usable && !path.streams)
            best = path.run;
    return best;
}

const Converter xrgb8888_run = pick(xrgb8888_paths);
const Converter xbgr8888_run = pick(xbgr8888_paths);
const Converter rgb888_run = pick(rgb888_paths);
const Converter bgr888_run = pick(bgr888_paths);
const Converter rgb565_run = pick(rgb565_paths);
const Converter bgr565_run = pick(bgr565_paths);
const Converter rgb555_run = pick(rgb555_paths);
const Converter bgr555_run = pick(bgr555_paths);

}  // namespace

void convert_xrgb8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    xrgb8888_run(source, destination, count);
}

void convert_xbgr8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    xbgr8888_run(source, destination, count);
}

void convert_rgb888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    rgb888_run(source, destination, count);
}

void convert_bgr888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    bgr888_run(source, destination, count);
}

void convert_rgb565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    rgb565_run(source, destination, count);
}

void convert_bgr565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    bgr565_run(source, destination, count);
}

void convert_rgb555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    rgb555_run(source, destination, count);
}

void convert_bgr555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    bgr555_run(source, destination, count);
}

namespace {

const ConvertFormat formats[] = {
    {"xrgb8888", 4, convert_xrgb8888, xrgb8888_paths}, {"xbgr8888", 4, convert_xbgr8888, xbgr8888_paths},
    {"rgb888", 3, convert_rgb888, rgb888_paths},       {"bgr888", 3, convert_bgr888, bgr888_paths},
    {"rgb565", 2, convert_rgb565, rgb565_paths},       {"bgr565", 2, convert_bgr565, bgr565_paths},
    {"rgb555", 2, convert_rgb555, rgb555_paths},       {"bgr555", 2, convert_bgr555, bgr555_paths},
};

}  // namespace

std::span<const ConvertFormat> convert_formats()
{
    return formats;
}

Converter request_converter(std::uint32_t bits, std::uint32_t red_mask, std::uint32_t green_mask,
                            std::uint32_t blue_mask)
{
    static constexpr struct {
        std::uint32_t bits, red, green, blue;
        Converter convert;
    } table[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, convert_xrgb8888}, {32, 0xFF, 0xFF00, 0xFF0000, convert_xbgr8888},
        {24, 0xFF0000, 0xFF00, 0xFF, convert_rgb888},   {24, 0xFF, 0xFF00, 0xFF0000, convert_bgr888},
        {16, 0xF800, 0x7E0, 0x1F, convert_rgb565},      {16, 0x1F, 0x7E0, 0xF800, convert_bgr565},
        {16, 0x7C00, 0x3E0, 0x1F, convert_rgb555},      {16, 0x1F, 0x3E0, 0x7C00, convert_bgr555},
    };
    for (const auto& f : table)
        if (f.bits == bits && f.red == red_mask && f.green == green_mask && f.blue == blue_mask)
            return f.convert;
    return nullptr;
}
