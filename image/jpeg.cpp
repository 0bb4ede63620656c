// Decoding is libjpeg's; this file only walks the rows into place and turns
// samples into Pixels. The slot table is image/slots.cpp's.
#include "image/jpeg.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "image/files.h"
#include "image/slots.h"

// The largest decoder buffer the loader asks for. Declared sizes run up to
// 65,500 x 65,500 (12 GiB of samples); a file claiming more than this is
// refused as too large, before any row is decoded.
// The fuzzing build lowers it, so that one input stays a few megabytes of work.
#ifndef MORVAIN_JPEG_MAX_BYTES
#define MORVAIN_JPEG_MAX_BYTES (1ull << 30)
#endif
constexpr unsigned long long JPEG_MAX_BYTES = MORVAIN_JPEG_MAX_BYTES;

namespace {

// libjpeg's standard error manager, but a fatal error jumps back into the
// loader (which frees what it took) instead of ending the process; so does any
// warning, when the caller wants the file whole.
struct JpegError {
    jpeg_error_mgr manager;  // first: libjpeg hands this address back as cinfo->err
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    void (*standard_emit)(j_common_ptr, int);
    bool whole;
    bool warned;  // the jump was a warning
    bool cut;     // that warning was the data ending early
};

[[noreturn]] void jump_back(j_common_ptr cinfo)
{
    JpegError* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->text);
    std::longjmp(error->jump, 1);
}

// Level -1 is a warning: damaged data that libjpeg decodes on from (JWRN_JPEG_EOF,
// the file ending before the image does, fills the rest with grey). A whole file
// has none.
void emit(j_common_ptr cinfo, int level)
{
    JpegError* error = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && error->whole) {
        error->warned = true;
        error->cut = cinfo->err->msg_code == JWRN_JPEG_EOF;
        jump_back(cinfo);
    }
    error->standard_emit(cinfo, level);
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

int fail_allocation(std::span<char> message, const char* path, unsigned long long bytes)
{
    return fail(message, "can't decode \"%s\": Couldn't allocate %llu bytes for image data", path, bytes);
}

void release(jpeg_decompress_struct& cinfo, std::FILE* file, void* buffer)
{
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    std::free(buffer);
}

// The loader's lines hold the path and at most libjpeg's message besides.
std::vector<char> message_room(const char* path)
{
    return std::vector<char>((path ? std::strlen(path) : 0) + JMSG_LENGTH_MAX + 256);
}

[[noreturn]] void exit_with(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}

// jpeg_try_load_rgb, or with header_only just the declared size.
int load(const char* path, const JpegLimits& limits, bool header_only, int& width, int& height, std::uint8_t*& rgb,
         std::span<char> message)
{
    width = height = 0;
    rgb = nullptr;
    if (!path)
        return fail(message, "can't load a JPEG file without a path: the path is null");
    std::FILE* file = file_try_open(path, message);
    if (!file)
        return 0;

    // Zeroed, so that destroying it is safe even when creating it failed.
    jpeg_decompress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jump_back;
    error.standard_emit = error.manager.emit_message;
    error.manager.emit_message = emit;
    error.whole = limits.whole;
    error.warned = false;
    error.cut = false;
    // Set after setjmp and read after a jump: volatile, so it is never a stale register.
    std::uint8_t* volatile buffer = nullptr;
    if (setjmp(error.jump)) {
        release(cinfo, file, buffer);
        if (error.cut)
            return fail(message, "\"%s\" is cut short: %s", path, error.text);
        if (error.warned)
            return fail(message, "\"%s\" is damaged: %s", path, error.text);
        return fail(message, "can't decode \"%s\": %s", path, error.text);
    }

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (header_only) {
        width = int(cinfo.image_width);
        height = int(cinfo.image_height);
        release(cinfo, file, nullptr);
        return 1;
    }
    if (cinfo.image_width > limits.max_width || cinfo.image_height > limits.max_height) {
        const unsigned w = cinfo.image_width, h = cinfo.image_height;
        release(cinfo, file, nullptr);
        return fail(message, "\"%s\" is %u x %u pixels, larger than the %u x %u asked for", path, w, h,
                    limits.max_width, limits.max_height);
    }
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
        const unsigned w = cinfo.image_width, h = cinfo.image_height;
        release(cinfo, file, nullptr);
        return fail(message, "\"%s\" is %u x %u pixels, too large: %llu bytes of samples, more than the %llu the loader takes",
                    path, w, h, bytes, JPEG_MAX_BYTES);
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
        return fail_allocation(message, path, bytes);
    }
    for (JDIMENSION i = 0; i < cinfo.image_height; ++i) {
        JSAMPROW row = buffer + std::size_t(cinfo.image_height - 1 - i) * row_bytes;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            release(cinfo, file, buffer);
            return fail(message, "can't decode \"%s\": Failed reading row %d", path, int(i));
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

}  // namespace

int jpeg_try_load_rgb(const char* path, int& width, int& height, std::uint8_t*& rgb, std::span<char> message,
                      const JpegLimits& limits)
{
    return load(path, limits, false, width, height, rgb, message);
}

int jpeg_try_read_size(const char* path, int& width, int& height, std::span<char> message)
{
    // Data that ends inside the header is a cut file whoever asks.
    std::uint8_t* none = nullptr;
    return load(path, JpegLimits{.whole = true}, true, width, height, none, message);
}

int slot_try_load_jpeg(const char* path, int index, std::span<char> message, const JpegLimits& limits)
{
    if (index < 0 || index >= SLOT_COUNT)
        return fail(message, "can't load \"%s\" into slot %d: slots are 0 to %d", path ? path : "", index,
                    SLOT_COUNT - 1);
    slot_free(index);

    int w = 0;
    int h = 0;
    std::uint8_t* rgb = nullptr;
    if (!jpeg_try_load_rgb(path, w, h, rgb, message, limits))
        return 0;

    slot_alloc(index, w, h);
    if (slot_is_empty(index)) {
        std::free(rgb);
        return fail_allocation(message, path, 1ull * std::size_t(w) * std::size_t(h) * sizeof(Pixel));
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
    std::vector<char> message = message_room(path);
    if (!jpeg_try_load_rgb(path, width, height, rgb, message))
        exit_with(message.data());
}

void slot_load_jpeg(const char* path, int index)
{
    std::vector<char> message = message_room(path);
    if (!slot_try_load_jpeg(path, index, message))
        exit_with(message.data());
}
