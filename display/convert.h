// Row converters from canvas Pixels to the eight display pixel formats, and the
// choice of one by bit count and channel masks. They know nothing of rows,
// pitch or surfaces: the display device calls one per canvas row. They keep no
// state, allocate nothing and end nothing.
#pragma once

#include <cstdint>

#include "../image/pixel.h"
#include "stream_threshold.h"

// Writes count Pixels packed in one display format from destination on; writes
// no byte past count x bytes-per-pixel and reads no Pixel past count. Any count,
// 0 included, and any alignment of either pointer.
using Converter = void (*)(const Pixel* source, std::uint8_t* destination, std::uint32_t count);

// The Converter whose format matches all four values exactly, or nullptr.
Converter request_converter(std::uint32_t bits, std::uint32_t red_mask, std::uint32_t green_mask,
                            std::uint32_t blue_mask);

// request_converter's choice for frames of frame_pixels Pixels: its streaming
// variant from STREAM_MIN_BYTES on (the canvas Pixels read plus the bytes
// written), when this CPU has one.
Converter request_frame_converter(std::uint32_t bits, std::uint32_t red_mask, std::uint32_t green_mask,
                                  std::uint32_t blue_mask, std::uint64_t frame_pixels);

void convert_xrgb8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_xbgr8888(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_rgb888(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_bgr888(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_rgb565(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_bgr565(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_rgb555(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
void convert_bgr555(const Pixel* source, std::uint8_t* destination, std::uint32_t count);
