// JPEG files into image slots, through libjpeg's version-62 decompression API.
// Every failure writes one line on stderr and ends the process with status 1.
#pragma once

#include <cstdint>

// Decodes the file into a malloc'd buffer of height rows of width x 3 bytes
// (red, green, blue), stored bottom row first. The caller frees the buffer.
void jpeg_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb);

// Loads the file into the slot as width x height Pixels, top row first, alpha 0xFF.
void slot_load_jpeg(const char* path, int index);
