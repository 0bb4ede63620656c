// The converters' formulas, one Pixel at a time (the reference every vector
// variant must match, and the fallback), the choice of variant on first use, and
// request_converter. The vector variants live in convert_simd.cpp.
#include "display/convert.h"

#include <array>
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/simd.h"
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

enum Format { XRGB8888, XBGR8888, RGB888, BGR888, RGB565, BGR565, RGB555, BGR555, FORMATS };

#if CPU_X86
constexpr std::size_t VARIANTS = 5;
#define WIDER_VARIANTS(f) , convert_##f##_avx2, convert_##f##_avx512, convert_##f##_avx512_stream
#else
constexpr std::size_t VARIANTS = 2;
#define WIDER_VARIANTS(f)
#endif
using Variants = std::array<ConvertVariant, VARIANTS>;

Variants variants(Converter scalar, Converter sse2, [[maybe_unused]] Converter avx2 = nullptr,
                  [[maybe_unused]] Converter avx512 = nullptr, [[maybe_unused]] Converter avx512_stream = nullptr)
{
    return {{
        {"scalar", scalar, CpuLevel::scalar, true, false},
        {"sse2", sse2, CpuLevel::sse2, cpu_supports(CpuLevel::sse2), false},
#if CPU_X86
        {"avx2", avx2, CpuLevel::avx2, cpu_supports(CpuLevel::avx2), false},
        {"avx512", avx512, CpuLevel::avx512, cpu_supports(CpuLevel::avx512), false},
        {"avx512-stream", avx512_stream, CpuLevel::avx512, cpu_supports(CpuLevel::avx512), true},
#endif
    }};
}

#define FORMAT_VARIANTS(f) variants(convert_##f##_scalar, convert_##f##_sse2 WIDER_VARIANTS(f))

// Filled on first use, not by a static initialiser, like every family's table.
const std::array<Variants, FORMATS>& table()
{
    static const std::array<Variants, FORMATS> all = {
        FORMAT_VARIANTS(xrgb8888), FORMAT_VARIANTS(xbgr8888), FORMAT_VARIANTS(rgb888), FORMAT_VARIANTS(bgr888),
        FORMAT_VARIANTS(rgb565),   FORMAT_VARIANTS(bgr565),   FORMAT_VARIANTS(rgb555), FORMAT_VARIANTS(bgr555),
    };
    return all;
}

// The widest variant within cpu_level() that keeps ordinary stores: non-temporal
// stores lose on a frame that fits the caches (docs/performance.md).
Converter pick(const Variants& from)
{
    Converter best = from[0].run;
    for (const ConvertVariant& variant : from)
        if (variant.level <= cpu_level() && !variant.streams)
            best = variant.run;
    return best;
}

Converter picked(Format format)
{
    static const std::array<Converter, FORMATS> runs = [] {
        std::array<Converter, FORMATS> out{};
        for (int f = 0; f < FORMATS; ++f)
            out[f] = pick(table()[f]);
        return out;
    }();
    return runs[format];
}

}  // namespace

void convert_xrgb8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(XRGB8888)(source, destination, count);
}

void convert_xbgr8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(XBGR8888)(source, destination, count);
}

void convert_rgb888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(RGB888)(source, destination, count);
}

void convert_bgr888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(BGR888)(source, destination, count);
}

void convert_rgb565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(RGB565)(source, destination, count);
}

void convert_bgr565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(BGR565)(source, destination, count);
}

void convert_rgb555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(RGB555)(source, destination, count);
}

void convert_bgr555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(BGR555)(source, destination, count);
}

std::span<const ConvertFormat> convert_formats()
{
    static const ConvertFormat formats[] = {
        {"xrgb8888", 4, convert_xrgb8888, table()[XRGB8888]}, {"xbgr8888", 4, convert_xbgr8888, table()[XBGR8888]},
        {"rgb888", 3, convert_rgb888, table()[RGB888]},       {"bgr888", 3, convert_bgr888, table()[BGR888]},
        {"rgb565", 2, convert_rgb565, table()[RGB565]},       {"bgr565", 2, convert_bgr565, table()[BGR565]},
        {"rgb555", 2, convert_rgb555, table()[RGB555]},       {"bgr555", 2, convert_bgr555, table()[BGR555]},
    };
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
