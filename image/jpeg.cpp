// Decoding is libjpeg's; this file only walks the rows into place and turns
// samples into Pixels. The slot table is image/slots.cpp's.
#include "image/jpeg.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image/slots.h"

// The largest decoder buffer the loader asks for. Declared sizes run up to
// 65,500 x 65,500 (12 GiB of samples); a file claiming more than this is
// refused as an allocation that cannot be had, before any row is decoded.
// The fuzzing build lowers it, so that one input stays a few megabytes of work.
#ifndef MORVAIN_JPEG_MAX_BYTES
#define MORVAIN_JPEG_MAX_BYTES (1ull << 30)
#endif
constexpr unsigned long long JPEG_MAX_BYTES = MORVAIN_JPEG_MAX_BYTES;

// Room for any of the loader's lines: a path of up to 4096 bytes and the words around it.
constexpr int MESSAGE_BYTES = 4096 + 256;

namespace {

// libjpeg's standard error manager, but a fatal error jumps back into the
// loader (which frees what it took) instead of ending the process.
struct JpegError {
    jpeg_error_mgr manager;  // first: libjpeg hands this address back as cinfo->err
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_back(j_common_ptr cinfo)
{
    JpegError* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->text);
    std::longjmp(error->jump, 1);
}

// Writes the line into message and returns 0, the failure result.
[[gnu::format(printf, 2, 3)]] int fail(std::span<char> message, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message.data(), message.size(), format, arguments);
    va_end(arguments);
    return 0;
}

int fail_allocation(std::span<char> message, unsigned long long bytes)
{
    return fail(message, "Couldn't allocate %llu bytes for image data", bytes);
}

void release(jpeg_decompress_struct& cinfo, std::FILE* file, void* buffer)
{
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    std::free(buffer);
}

[[noreturn]] void exit_with(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}

}  // namespace

int jpeg_try_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb, std::span<char> message)
{
    width = height = 0;
    rgb = nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return fail(message, "can't open \"%s\" for reading", path);

    // Zeroed, so that destroying it is safe even when creating it failed.
    jpeg_decompress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jump_back;
    // Set after setjmp and read after a jump: volatile, so it is never a stale register.
    std::uint8_t* volatile buffer = nullptr;
    if (setjmp(error.jump)) {
        release(cinfo, file, buffer);
        return fail(message, "%s", error.text);
    }

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // A grayscale file would fill only a third of each row: let the library
    // expand it to RGB. Anything else that is not three samples is refused below.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_RGB;

    // 64-bit byte counts: dimensions up to 65,500 overflow 32 bits. Refused
    // before decompression starts: for a progressive file libjpeg would first
    // take and fill coefficient buffers for the whole declared image.
    const std::size_t row_bytes = std::size_t(cinfo.image_width) * 3;
    const unsigned long long bytes = 1ull * cinfo.image_height * row_bytes;
    if (bytes > JPEG_MAX_BYTES) {
        release(cinfo, file, nullptr);
        return fail_allocation(message, bytes);
    }

    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        const int components = cinfo.output_components;
        release(cinfo, file, nullptr);
        return fail(message, "\"%s\" has %d colour components; only colour and grayscale JPEG files can be read",
                    path, components);
    }

    buffer = static_cast<std::uint8_t*>(std::malloc(std::size_t(bytes)));
    if (!buffer) {
        release(cinfo, file, nullptr);
        return fail_allocation(message, bytes);
    }
    for (JDIMENSION i = 0; i < cinfo.image_height; ++i) {
        JSAMPROW row = buffer + std::size_t(cinfo.image_height - 1 - i) * row_bytes;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            release(cinfo, file, buffer);
            return fail(message, "Failed reading row %d", int(i));
        }
    }

    jpeg_finish_decompress(&cinfo);
    width = int(cinfo.image_width);
    height = int(cinfo.image_height);
    rgb = buffer;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return 1;
}

int slot_try_load_jpeg(const char* path, int index, std::span<char> message)
{
    if (!slot_is_empty(index))
        slot_free(index);

    int w = 0;
    int h = 0;
    std::uint8_t* rgb = nullptr;
    if (!jpeg_try_load_rgb(path, w, h, rgb, message))
        return 0;

    slot_alloc(index, w, h);
    if (slot_is_empty(index)) {
        std::free(rgb);
        return fail_allocation(message, 1ull * std::size_t(w) * std::size_t(h) * sizeof(Pixel));
    }

    Pixel* pixels = image_slots[index].pixels;
    for (int i = 0; i < h; ++i) {
        const std::uint8_t* src = rgb + std::size_t(i) * std::size_t(w) * 3;
        Pixel* dst = pixels + std::size_t(h - 1 - i) * std::size_t(w);
        for (int j = 0; j < w; ++j, src += 3)
            dst[j] = 0xFF000000u | Pixel(src[0]) << 16 | Pixel(src[1]) << 8 | Pixel(src[2]);
    }
    std::free(rgb);
    return 1;
}

void jpeg_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb)
{
    char message[MESSAGE_BYTES];
    if (!jpeg_try_load_rgb(path, width, height, rgb, message))
        exit_with(message);
}

void slot_load_jpeg(const char* path, int index)
{
    char message[MESSAGE_BYTES];
    if (!slot_try_load_jpeg(path, index, message))
        exit_with(message);
}
