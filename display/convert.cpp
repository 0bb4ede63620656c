// The converters' formulas, one Pixel at a time (the reference every vector
// variant must match, and the fallback), the choice of variant on first use, and
// request_converter. The vector variants live in convert_simd.cpp.
#include "display/convert.h"

#include <array>
#include <cstring>

#include "cpu/cpu.h"
#include "display/convert_variants.h"

namespace {

// Rows may start at any address, so a Pixel is read without assuming its alignment.
inline Pixel load(const Pixel* source, std::uint32_t i)
{
    // The byte offset is computed in size_t, so i * 4 cannot wrap in 32 bits even when count
    // exceeds 2^30.
    Pixel p;
    std::memcpy(&p, reinterpret_cast<const std::uint8_t*>(source) + std::size_t(i) * 4, sizeof p);
    return p;
}

// A Pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and its top byte is
// ignored: 0x00123456 gives red 0x12, green 0x34, blue 0x56.
inline std::uint32_t red(Pixel p) { return p >> 16 & 0xFF; }
inline std::uint32_t green(Pixel p) { return p >> 8 & 0xFF; }
inline std::uint32_t blue(Pixel p) { return p & 0xFF; }

// Writes the value low byte first whatever the host's byte order, so 0xFC02 becomes the bytes 02
// FC.
inline void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

}  // namespace

// Copies every byte unchanged, the top byte included, whereas the xbgr8888 converter writes that
// byte as zero.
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

// Writes blue first, so the bytes of 0x00123456 come out as 56 34 12: the little-endian 24-bit
// value 0x123456, the layout that request_converter matches with the red mask 0xFF0000.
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

// Keeps the top 5 bits of red at bits 11 to 15, the top 6 of green at 5 to 10 and the top 5 of
// blue at 0 to 4. For example, red 0xFF, green 0x80 and blue 0x10 give 0xF800 | 0x400 | 2 =
// 0xFC02.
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

// The same as 565 but with 5 bits of green, so red starts at bit 10 and bit 15 stays zero.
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

// The widest variant within cpu_level() that keeps ordinary stores, picked on
// first use: non-temporal stores lose on a frame that fits the caches
// (docs/performance.md). Frames beyond them get the streaming variant from
// request_frame_converter, the only one that knows the frame's size.
Converter picked(ConvertId format)
{
    // The array is built once, on the first call of any converter, with one pick per format. Later
    // calls only index it, so every converter's choice is fixed for the rest of the run.
    static const std::array<Converter, CONVERT_FORMATS> runs = [] {
        std::array<Converter, CONVERT_FORMATS> out{};
        for (int f = 0; f < CONVERT_FORMATS; ++f)
            out[f] = cpu_pick(convert_variants(ConvertId(f)));
        return out;
    }();
    return runs[int(format)];
}

}  // namespace

// Each public converter forwards to its format's picked variant with the scalar converter's
// arguments unchanged.
void convert_xrgb8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::xrgb8888)(source, destination, count);
}

void convert_xbgr8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::xbgr8888)(source, destination, count);
}

void convert_rgb888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::rgb888)(source, destination, count);
}

void convert_bgr888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::bgr888)(source, destination, count);
}

void convert_rgb565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::rgb565)(source, destination, count);
}

void convert_bgr565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::bgr565)(source, destination, count);
}

void convert_rgb555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::rgb555)(source, destination, count);
}

void convert_bgr555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    picked(ConvertId::bgr555)(source, destination, count);
}

std::span<const ConvertFormat> convert_formats()
{
    // The public converters are stored here, not the picked variants. request_frame_converter can
    // therefore compare entries with the pointers that request_converter returns, and
    // bytes_per_pixel (4, 3 or 2) sets its size test.
    static const ConvertFormat formats[] = {
        {"xrgb8888", 4, convert_xrgb8888, convert_variants(ConvertId::xrgb8888)},
        {"xbgr8888", 4, convert_xbgr8888, convert_variants(ConvertId::xbgr8888)},
        {"rgb888", 3, convert_rgb888, convert_variants(ConvertId::rgb888)},
        {"bgr888", 3, convert_bgr888, convert_variants(ConvertId::bgr888)},
        {"rgb565", 2, convert_rgb565, convert_variants(ConvertId::rgb565)},
        {"bgr565", 2, convert_bgr565, convert_variants(ConvertId::bgr565)},
        {"rgb555", 2, convert_rgb555, convert_variants(ConvertId::rgb555)},
        {"bgr555", 2, convert_bgr555, convert_variants(ConvertId::bgr555)},
    };
    return formats;
}

Converter request_converter(std::uint32_t bits, std::uint32_t red_mask, std::uint32_t green_mask,
                            std::uint32_t blue_mask)
{
    // The bit count and all three masks must match exactly, so any other combination returns
    // nullptr. For example, 16 bits with masks 0xF800, 0x7E0 and 0x1F select convert_rgb565.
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

Converter request_frame_converter(std::uint32_t bits, std::uint32_t red_mask, std::uint32_t green_mask,
                                  std::uint32_t blue_mask, std::uint64_t frame_pixels)
{
    // A nullptr result matches no format in the loop below, so an unknown layout returns nullptr
    // here as well.
    const Converter convert = request_converter(bits, red_mask, green_mask, blue_mask);
    for (const ConvertFormat& format : convert_formats())
        if (format.convert == convert && frame_pixels * (4 + format.bytes_per_pixel) >= STREAM_MIN_BYTES) {
            const Converter streaming = cpu_pick(format.variants, cpu_level(), true);
            // When the streaming pick equals the ordinary one, no streaming variant lies within
            // the CPU's level. The public converter is then returned, and it dispatches to the
            // picked variant.
            return streaming == cpu_pick(format.variants) ? convert : streaming;  // none within the cap
        }
    return convert;
}
