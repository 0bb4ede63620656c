// Fuzz target: a file's bytes through slot_try_load_jpeg into a slot. A refusal
// with one line is a normal outcome; a crash, a sanitizer report, a refusal that
// leaves the slot full or says nothing, or an image with a pixel that is not
// opaque is a fault. libFuzzer links it with -fsanitize=fuzzer; the normal build
// links it with replay.cpp to run the committed corpus.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const InputFile& file = input_file();
    if (ftruncate(file.fd, 0) != 0 || (size && pwrite(file.fd, data, size, 0) != ssize_t(size)))
        fault("can't write the input", "");

    char message[4352] = "";
    const int loaded = slot_try_load_jpeg(file.path.c_str(), SLOT, message);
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
    note_markers(data, size);
    const std::size_t count = std::size_t(slot.width) * std::size_t(slot.height);
    for (std::size_t i = 0; i < count; ++i)
        if (slot.pixels[i] >> 24 != 0xFF)
            fault("a loaded pixel is not opaque", message);
    slot_free(SLOT);
    return 0;
}
