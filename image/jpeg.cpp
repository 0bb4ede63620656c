// Decoding is libjpeg's; this file only walks the rows into place and turns
// samples into Pixels. The slot table is image/slots.cpp's.
#include "image/jpeg.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image/slots.h"

// The largest decoder buffer the loader asks for. Declared sizes run up to
// 65,500 x 65,500 (12 GiB of samples); a file claiming more than this is
// refused as an allocation that cannot be had, before any row is decoded.
constexpr unsigned long long JPEG_MAX_BYTES = 1ull << 30;

[[noreturn]] static void fail_allocation(unsigned long long bytes)
{
    std::fprintf(stderr, "Couldn't allocate %llu bytes for image data\n", bytes);
    std::exit(1);
}

void jpeg_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "can't open \"%s\" for reading\n", path);
        std::exit(1);
    }

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // A grayscale file would fill only a third of each row: let the library
    // expand it to RGB. Anything else that is not three samples is refused below.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);

    if (cinfo.output_components != 3) {
        std::fprintf(stderr, "\"%s\" has %d colour components; only colour and grayscale JPEG files can be read\n",
                     path, cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        std::exit(1);
    }

    // 64-bit byte counts: dimensions up to 65,500 overflow 32 bits.
    const std::size_t row_bytes = std::size_t(cinfo.image_width) * 3;
    const unsigned long long bytes = 1ull * cinfo.image_height * row_bytes;
    rgb = static_cast<std::uint8_t*>(bytes <= JPEG_MAX_BYTES ? std::malloc(std::size_t(bytes)) : nullptr);
    width = int(cinfo.image_width);
    height = int(cinfo.image_height);
    if (!rgb)
        fail_allocation(bytes);

    for (JDIMENSION i = 0; i < cinfo.image_height; ++i) {
        JSAMPROW row = rgb + std::size_t(cinfo.image_height - 1 - i) * row_bytes;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            std::fprintf(stderr, "Failed reading row %d\n", int(i));
            std::exit(1);
        }
    }

    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
}

void slot_load_jpeg(const char* path, int index)
{
    if (!slot_is_empty(index))
        slot_free(index);

    int w = 0;
    int h = 0;
    std::uint8_t* rgb = nullptr;
    jpeg_load_rgb(path, w, h, rgb);

    slot_alloc(index, w, h);
    if (slot_is_empty(index))
        fail_allocation(1ull * std::size_t(w) * std::size_t(h) * sizeof(Pixel));

    Pixel* pixels = image_slots[index].pixels;
    for (int i = 0; i < h; ++i) {
        const std::uint8_t* src = rgb + std::size_t(i) * std::size_t(w) * 3;
        Pixel* dst = pixels + std::size_t(h - 1 - i) * std::size_t(w);
        for (int j = 0; j < w; ++j, src += 3)
            dst[j] = 0xFF000000u | Pixel(src[0]) << 16 | Pixel(src[1]) << 8 | Pixel(src[2]);
    }
    std::free(rgb);
}
