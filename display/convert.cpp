// The converters' formulas, one Pixel at a time, and their selection.
#include "display/convert.h"

#include <cstring>

namespace {

inline std::uint32_t red(Pixel p) { return p >> 16 & 0xFF; }
inline std::uint32_t green(Pixel p) { return p >> 8 & 0xFF; }
inline std::uint32_t blue(Pixel p) { return p & 0xFF; }

inline void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

}  // namespace

void convert_xrgb8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    std::memcpy(destination, source, std::size_t(count) * 4);
}

void convert_xbgr8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 4) {
        const Pixel p = source[i];
        destination[0] = std::uint8_t(red(p));
        destination[1] = std::uint8_t(green(p));
        destination[2] = std::uint8_t(blue(p));
        destination[3] = 0;
    }
}

void convert_rgb888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 3) {
        const Pixel p = source[i];
        destination[0] = std::uint8_t(blue(p));
        destination[1] = std::uint8_t(green(p));
        destination[2] = std::uint8_t(red(p));
    }
}

void convert_bgr888(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 3) {
        const Pixel p = source[i];
        destination[0] = std::uint8_t(red(p));
        destination[1] = std::uint8_t(green(p));
        destination[2] = std::uint8_t(blue(p));
    }
}

void convert_rgb565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = source[i];
        put16(destination, (red(p) >> 3) << 11 | (green(p) >> 2) << 5 | blue(p) >> 3);
    }
}

void convert_bgr565(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = source[i];
        put16(destination, (blue(p) >> 3) << 11 | (green(p) >> 2) << 5 | red(p) >> 3);
    }
}

void convert_rgb555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = source[i];
        put16(destination, (red(p) >> 3) << 10 | (green(p) >> 3) << 5 | blue(p) >> 3);
    }
}

void convert_bgr555(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, destination += 2) {
        const Pixel p = source[i];
        put16(destination, (blue(p) >> 3) << 10 | (green(p) >> 3) << 5 | red(p) >> 3);
    }
}

Converter request_converter(std::uint32_t bits, std::uint32_t red_mask, std::uint32_t green_mask,
                            std::uint32_t blue_mask)
{
    static constexpr struct {
        std::uint32_t bits, red, green, blue;
        Converter convert;
    } formats[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, convert_xrgb8888}, {32, 0xFF, 0xFF00, 0xFF0000, convert_xbgr8888},
        {24, 0xFF0000, 0xFF00, 0xFF, convert_rgb888},   {24, 0xFF, 0xFF00, 0xFF0000, convert_bgr888},
        {16, 0xF800, 0x7E0, 0x1F, convert_rgb565},      {16, 0x1F, 0x7E0, 0xF800, convert_bgr565},
        {16, 0x7C00, 0x3E0, 0x1F, convert_rgb555},      {16, 0x1F, 0x3E0, 0x7C00, convert_bgr555},
    };
    for (const auto& f : formats)
        if (f.bits == bits && f.red == red_mask && f.green == green_mask && f.blue == blue_mask)
            return f.convert;
    return nullptr;
}
