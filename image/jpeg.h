// JPEG files into image slots, through libjpeg's version-62 decompression API.
// Colour and grayscale files (grayscale comes out grey); other kinds, and more than
// 1 GiB of samples, are refused.
// The try_ functions report a failure as a result and one line of text; the
// others write that line on stderr and end the process with status 1 (a missing
// file: can't open "PATH" for reading: REASON; a file libjpeg can't decode:
// can't decode "PATH": LIBJPEG'S TEXT). A null path is refused.
#pragma once

#include <cstdint>
#include <span>

// What a caller takes from a file. A declared size beyond the maxima is refused
// from the header, before anything is decoded or allocated for it. With whole,
// any libjpeg warning (damaged data, data that ends early) is a refusal naming the
// file and the warning; otherwise libjpeg writes its first warning on stderr and
// decodes on (missing rows come out grey).
struct JpegLimits {
    unsigned max_width = 65535;
    unsigned max_height = 65535;
    bool whole = false;
};

// Decodes the file into a malloc'd buffer of height rows of width x 3 bytes
// (red, green, blue), stored bottom row first. The caller frees the buffer.
void jpeg_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb);

// Loads the file into the slot as width x height Pixels, top row first, alpha 0xFF.
void slot_load_jpeg(const char* path, int index);

// The same without ending the process: 1 on success; otherwise 0, with the
// line the functions above would write (no newline) in message, rgb null and
// nothing left allocated. slot_try_load_jpeg leaves the slot empty on failure,
// and refuses an index outside 0 to 255 before opening anything.
int jpeg_try_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb, std::span<char> message,
                      const JpegLimits& limits = {});
int slot_try_load_jpeg(const char* path, int index, std::span<char> message, const JpegLimits& limits = {});

// The size the file's header declares, read without decoding: 1, or 0 with the
// line (a file that ends within its header is refused as cut short).
int jpeg_try_read_size(const char* path, int& width, int& height, std::span<char> message);
