// Fuzz target: a file's bytes through slot_try_load_jpeg into a slot, as any
// caller loads them and as a caller that takes at most 256 x 256 and only whole
// files does. A refusal with one line is a normal outcome; a crash, a sanitizer
// report, a refusal that leaves the slot full or says nothing, an image with a
// pixel that is not opaque, or the two loads disagreeing (a size beyond the
// limits taken, an image that differs) is a fault. libFuzzer links it with -fsanitize=fuzzer; the normal build
// links it with replay.cpp to run the committed corpus.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/jpeg.h"
#include "image/slots.h"

namespace {

constexpr int SLOT = 2;

// libjpeg is the system's library, built without the fuzzer's instrumentation, so
// the fuzzer cannot see which of its paths an input takes. These counters, which
// libFuzzer reads as coverage, stand in for them: the refusal's line (one per
// libjpeg error and its values) and, for a decoded image, the markers in the file.
// Elsewhere the section is just an unused array.
[[gnu::used, gnu::section("__libfuzzer_extra_counters")]] std::uint8_t outcome_features[512];

void note_refusal(const char* message)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* c = message; *c; ++c)
        hash = (hash ^ std::uint8_t(*c)) * 16777619u;
    outcome_features[hash % 256] = 1;
}

void note_markers(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] != 0xFF)
            outcome_features[256 + data[i + 1]] = 1;
}

[[noreturn]] void fault(const char* what, const char* message)
{
    std::fprintf(stderr, "jpeg fuzz target: %s (loader said: \"%s\")\n", what, message);
    std::abort();
}

// The loader takes a path: the bytes go into an in-memory file, opened by its
// /proc name, so that no input touches the disk.
struct InputFile {
    int fd;
    std::string path;
};

const InputFile& input_file()
{
    static const InputFile file = [] {
        const int fd = memfd_create("morvain-fuzz-jpeg", 0);
        if (fd < 0)
            fault("no memfd", "");
        return InputFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    return file;
}

// One load: 1 with the image's Pixels in pixels, or 0 after checking the refusal.
int load(const char* path, const JpegLimits& limits, std::vector<Pixel>& pixels, int& width, int& height,
         char (&message)[4352])
{
    message[0] = '\0';
    const int loaded = slot_try_load_jpeg(path, SLOT, message, limits);
    const ImageSlot& slot = image_slots[SLOT];
    if (!loaded) {
        note_refusal(message);
        if (!slot_is_empty(SLOT))
            fault("a refusal left the slot full", message);
        if (message[0] == '\0' || std::strchr(message, '\n'))
            fault("a refusal without exactly one line", message);
        return 0;
    }
    if (slot_is_empty(SLOT) || slot.width <= 0 || slot.height <= 0)
        fault("loaded without an image", message);
    width = slot.width;
    height = slot.height;
    pixels.assign(slot.pixels, slot.pixels + std::size_t(width) * std::size_t(height));
    for (Pixel p : pixels)
        if (p >> 24 != 0xFF)
            fault("a loaded pixel is not opaque", message);
    slot_free(SLOT);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const InputFile& file = input_file();
    if (ftruncate(file.fd, 0) != 0 || (size && pwrite(file.fd, data, size, 0) != ssize_t(size)))
        fault("can't write the input", "");

    char message[4352];
    std::vector<Pixel> any, limited;
    int width = 0, height = 0, limited_width = 0, limited_height = 0;
    const int loaded = load(file.path.c_str(), {}, any, width, height, message);
    if (loaded)
        note_markers(data, size);
    const JpegLimits limits{256, 256, true};
    if (load(file.path.c_str(), limits, limited, limited_width, limited_height, message)) {
        if (!loaded || limited_width != width || limited_height != height || limited != any)
            fault("a file taken whole differs from the same file taken as it comes", message);
        if (unsigned(width) > limits.max_width || unsigned(height) > limits.max_height)
            fault("an image larger than the limits was taken", message);
    } else if (loaded && (unsigned(width) > limits.max_width || unsigned(height) > limits.max_height) &&
               // A file taken whole refuses libjpeg's warnings, which may come before its size is known.
               !std::strstr(message, "asked for") && !std::strstr(message, "is damaged")) {
        fault("an image larger than the limits was refused for something else", message);
    }
    return 0;
}
