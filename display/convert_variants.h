// The variants behind each public converter, for the tests and benchmarks that
// compare them: the scalar formula first, then one per vector width. The public
// converters call the widest variant within cpu_level() that keeps ordinary
// stores, chosen on first use; request_frame_converter picks the streaming one
// within cpu_level() for frames of STREAM_MIN_BYTES and more.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/variant.h"
#include "display/convert.h"

// Every variant has the Converter's signature and its promises: nothing read
// past count Pixels, nothing written past count x bytes-per-pixel, and any
// alignment of either pointer.
using ConvertRow = void(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
using ConvertVariant = CpuVariant<ConvertRow>;

// The eight formats, in the order of request_converter's table.
enum class ConvertId { xrgb8888, xbgr8888, rgb888, bgr888, rgb565, bgr565, rgb555, bgr555 };
inline constexpr int CONVERT_FORMATS = 8;

struct ConvertFormat {
    const char* name;
    std::uint32_t bytes_per_pixel;
    Converter convert;                         // the public converter
    std::span<const ConvertVariant> variants;  // scalar first
};

std::span<const ConvertFormat> convert_formats();

// The formulas, one Pixel at a time: the reference and each format's first variant.
ConvertRow convert_xrgb8888_scalar, convert_xbgr8888_scalar, convert_rgb888_scalar, convert_bgr888_scalar,
    convert_rgb565_scalar, convert_bgr565_scalar, convert_rgb555_scalar, convert_bgr555_scalar;

// Every variant of one format, scalar first, widest last (each streaming one
// after the ordinary one of its width): made in convert_simd.cpp from the
// templates of each width.
std::span<const ConvertVariant> convert_variants(ConvertId format);
