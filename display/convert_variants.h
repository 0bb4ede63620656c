// The variants behind each public converter, for the tests and benchmarks that
// compare them: the scalar formula first, then one per vector width. The public
// converters call the widest variant within cpu_level(), chosen on first use.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/cpu.h"
#include "display/convert.h"

struct ConvertVariant {
    const char* name;
    Converter run;
    CpuLevel level;  // the instruction set it needs
    bool usable;     // this CPU can run it
    bool streams;    // non-temporal stores: they lose on frames that fit the caches, so not picked
};

struct ConvertFormat {
    const char* name;
    std::uint32_t bytes_per_pixel;
    Converter convert;                   // the public converter
    std::span<const ConvertVariant> variants;  // scalar first
};

// The eight formats, in the order of request_converter's table.
std::span<const ConvertFormat> convert_formats();

// Every variant has the Converter's signature and its promises: nothing read
// past count Pixels, nothing written past count x bytes-per-pixel, and any
// alignment of either pointer.
using ConvertRow = void(const Pixel* source, std::uint8_t* destination, std::uint32_t count);

ConvertRow convert_xrgb8888_scalar, convert_xrgb8888_sse2, convert_xrgb8888_avx2, convert_xrgb8888_avx512,
    convert_xrgb8888_avx512_stream;
ConvertRow convert_xbgr8888_scalar, convert_xbgr8888_sse2, convert_xbgr8888_avx2, convert_xbgr8888_avx512,
    convert_xbgr8888_avx512_stream;
ConvertRow convert_rgb888_scalar, convert_rgb888_sse2, convert_rgb888_avx2, convert_rgb888_avx512,
    convert_rgb888_avx512_stream;
ConvertRow convert_bgr888_scalar, convert_bgr888_sse2, convert_bgr888_avx2, convert_bgr888_avx512,
    convert_bgr888_avx512_stream;
ConvertRow convert_rgb565_scalar, convert_rgb565_sse2, convert_rgb565_avx2, convert_rgb565_avx512,
    convert_rgb565_avx512_stream;
ConvertRow convert_bgr565_scalar, convert_bgr565_sse2, convert_bgr565_avx2, convert_bgr565_avx512,
    convert_bgr565_avx512_stream;
ConvertRow convert_rgb555_scalar, convert_rgb555_sse2, convert_rgb555_avx2, convert_rgb555_avx512,
    convert_rgb555_avx512_stream;
ConvertRow convert_bgr555_scalar, convert_bgr555_sse2, convert_bgr555_avx2, convert_bgr555_avx512,
    convert_bgr555_avx512_stream;
