// JPEG files into image slots, through libjpeg's version-62 decompression API.
// Colour and grayscale files (grayscale comes out grey); other kinds, and more than
// 1 GiB of samples, are refused.
// The try_ functions report a failure as a result and one line of text; the
// others write that line on stderr and end the process with status 1 (a missing
// file: can't open "PATH" for reading; a file that is not a JPEG: libjpeg's line).
#pragma once

#include <cstdint>
#include <span>

// Decodes the file into a malloc'd buffer of height rows of width x 3 bytes
// (red, green, blue), stored bottom row first. The caller frees the buffer.
void jpeg_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb);

// Loads the file into the slot as width x height Pixels, top row first, alpha 0xFF.
void slot_load_jpeg(const char* path, int index);

// The same without ending the process: 1 on success; otherwise 0, with the
// line the functions above would write (no newline) in message, rgb null and
// nothing left allocated. slot_try_load_jpeg leaves the slot empty on failure.
int jpeg_try_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb, std::span<char> message);
int slot_try_load_jpeg(const char* path, int index, std::span<char> message);
