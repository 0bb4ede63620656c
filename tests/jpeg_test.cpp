#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "image/jpeg.h"
#include "image/slots.h"
#include "tests/support/test_files.h"

namespace {

#if GTEST_HAS_DEATH_TEST
using ::testing::ExitedWithCode;
#endif

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override { slot_reset_all(); }
    void TearDown() override
    {
        slot_free(2);
        remove_tree(dir);
    }
    std::string dir = make_temp_dir();
};

// A 16 x 16 image of four flat 8 x 8 quadrants decodes exactly (RGB, quality 100).
std::vector<std::uint8_t> quadrants(std::array<std::array<std::uint8_t, 3>, 4> colour)
{
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * 16 + x) * 3 + c] = colour[(y / 8) * 2 + x / 8][c];
    return rgb;
}

TEST_F(JpegTest, DecoderBufferIsBottomUpAndSlotTopDownWithOpaqueAlpha)
{
    const std::string path = dir + "/q.jpg";
    write_jpeg(path, 16, 16, 3, quadrants({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}}));

    int w = 0, h = 0;
    std::uint8_t* rgb = nullptr;
    jpeg_load_rgb(path.c_str(), w, h, rgb);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    // Buffer row 0 is the image's bottom row: blue, then white.
    EXPECT_EQ((std::array{rgb[0], rgb[1], rgb[2]}), (std::array<std::uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ((std::array{rgb[45], rgb[46], rgb[47]}), (std::array<std::uint8_t, 3>{255, 255, 255}));
    // The last buffer row is the top: red, then green.
    const std::uint8_t* top = rgb + 15 * 16 * 3;
    EXPECT_EQ((std::array{top[0], top[1], top[2]}), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ((std::array{top[45], top[46], top[47]}), (std::array<std::uint8_t, 3>{0, 255, 0}));
    std::free(rgb);

    slot_load_jpeg(path.c_str(), 2);
    const Pixel* p = image_slots[2].pixels;
    EXPECT_EQ(p[0], 0xFFFF0000u);
    EXPECT_EQ(p[15], 0xFF00FF00u);
    EXPECT_EQ(p[15 * 16], 0xFF0000FFu);
    EXPECT_EQ(p[16 * 16 - 1], 0xFFFFFFFFu);
}

TEST_F(JpegTest, TwoByTwoImageKeepsItsOrientation)
{
    // Too small for exact colours through the DCT; the corners still say which is which.
    const std::string path = dir + "/2x2.jpg";
    const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    write_jpeg(path, 2, 2, 3, rgb);
    slot_load_jpeg(path.c_str(), 2);
    ASSERT_EQ(image_slots[2].width, 2);
    ASSERT_EQ(image_slots[2].height, 2);
    const Pixel* p = image_slots[2].pixels;
    const Pixel expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i] >> 24, 0xFFu);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(p[i] >> shift & 0xFF), int(expected[i] >> shift & 0xFF), 24) << i << " " << shift;
    }
}

TEST_F(JpegTest, OnePixelHighImageAndReplacingAFullSlot)
{
    const std::string path = dir + "/row.jpg";
    std::vector<std::uint8_t> rgb(24 * 3);
    for (int x = 0; x < 24; ++x)
        rgb[x * 3 + 1] = x < 8 ? 0 : x < 16 ? 128 : 255;  // flat blocks of green
    write_jpeg(path, 24, 1, 3, rgb);

    slot_alloc(2, 300, 200);
    slot_load_jpeg(path.c_str(), 2);
    ASSERT_EQ(image_slots[2].width, 24);
    ASSERT_EQ(image_slots[2].height, 1);
    EXPECT_EQ(image_slots[2].pixels[0], 0xFF000000u);
    EXPECT_EQ(image_slots[2].pixels[8], 0xFF008000u);
    EXPECT_EQ(image_slots[2].pixels[23], 0xFF00FF00u);
}

TEST_F(JpegTest, GrayscaleIsExpandedToRgb)
{
    const std::string path = dir + "/gray.jpg";
    std::vector<std::uint8_t> gray(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            gray[y * 16 + x] = x < 8 ? 40 : 200;
    write_jpeg(path, 16, 8, 1, gray);
    slot_load_jpeg(path.c_str(), 2);
    ASSERT_EQ(image_slots[2].width, 16);
    EXPECT_EQ(image_slots[2].pixels[0], 0xFF282828u);
    EXPECT_EQ(image_slots[2].pixels[16 * 8 - 1], 0xFFC8C8C8u);
}

TEST_F(JpegTest, TruncatedFileWarnsOnceAndStillDeliversEveryRow)
{
    const std::string whole = dir + "/whole.jpg";
    std::vector<std::uint8_t> rgb(64 * 64 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i * 7);
    write_jpeg(whole, 64, 64, 3, rgb, false, 90);
    std::vector<std::uint8_t> bytes = read_file(whole);
    bytes.resize(bytes.size() * 2 / 3);
    const std::string cut = dir + "/cut.jpg";
    write_file(cut, bytes);

#ifndef __EMSCRIPTEN__  // under node the standard error stream cannot be captured
    ::testing::internal::CaptureStderr();
#endif
    slot_load_jpeg(cut.c_str(), 2);
#ifndef __EMSCRIPTEN__
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Premature end of JPEG file"), std::string::npos) << said;
    EXPECT_EQ(said.find("Failed reading row"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
#endif
    EXPECT_EQ(image_slots[2].width, 64);
    EXPECT_EQ(image_slots[2].height, 64);
}

// Files that end the process: one line on stderr, status 1. The try_ loader
// gives the same line back instead, with the slot emptied and nothing leaked.
TEST_F(JpegTest, UnreadableFilesEndTheProcessWithOneLine)
{
    const std::string not_jpeg = dir + "/text.jpg";
    const std::uint8_t text[] = "just some text, not a picture";
    write_file(not_jpeg, text);

    const std::string cmyk = dir + "/cmyk.jpg";
    write_jpeg(cmyk, 8, 8, 4, std::vector<std::uint8_t>(8 * 8 * 4, 100));

    // A header declaring 38,000 x 38,000: its sample count, 4,332,000,000 bytes,
    // wraps to 37 MB in 32-bit arithmetic. It must be refused, not overrun.
    const std::string huge = dir + "/huge.jpg";
    write_jpeg(huge, 8, 8, 3, std::vector<std::uint8_t>(8 * 8 * 3, 100));
    std::vector<std::uint8_t> bytes = read_file(huge);
    const std::uint8_t sof0[] = {0xFF, 0xC0};
    const auto sof = std::search(bytes.begin(), bytes.end(), std::begin(sof0), std::end(sof0));
    ASSERT_NE(sof, bytes.end());
    {
        std::vector<std::uint8_t> changed = bytes;
        const std::size_t at = std::size_t(sof - bytes.begin());  // SOF0: length, precision, height, width
        changed[at + 5] = changed[at + 7] = 38000 >> 8;
        changed[at + 6] = changed[at + 8] = 38000 & 0xFF;
        write_file(huge, changed);
    }

    // A second frame header just before the end: libjpeg fails in
    // jpeg_finish_decompress, after every row is in the decoder's buffer.
    const std::string two_frames = dir + "/two-frames.jpg";
    {
        std::vector<std::uint8_t> changed(bytes.begin(), bytes.end() - 2);
        const std::size_t length = std::size_t(sof[2]) << 8 | sof[3];
        changed.insert(changed.end(), sof, sof + 2 + std::ptrdiff_t(length));
        changed.insert(changed.end(), {0xFF, 0xD9});
        write_file(two_frames, changed);
    }

    // Progressive and declaring 65,500 x 65,500: refused before libjpeg builds
    // coefficient buffers for the declared image (25 GB) and decodes every scan into them.
    const std::string huge_progressive =
        std::string(MORVAIN_SOURCE_DIR) + "/tests/fuzz/corpus/jpeg/huge-progressive-65500x65500.jpg";

    const std::string empty = dir + "/empty.jpg";
    write_file(empty, {});
    const std::string precision_12 = std::string(MORVAIN_SOURCE_DIR) + "/tests/fuzz/corpus/jpeg/precision-12.jpg";

    const std::string missing = dir + "/missing.jpg";
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {missing, "can't open \"" + missing + "\" for reading: No such file or directory"},
        {dir, "can't open \"" + dir + "\" for reading: it is a folder, not a file"},
        {not_jpeg, "can't decode \"" + not_jpeg + "\": Not a JPEG file: starts with 0x6a 0x75"},
        {empty, "can't decode \"" + empty + "\": Empty input file"},
        {precision_12, "can't decode \"" + precision_12 + "\": Unsupported JPEG data precision 12"},
        {cmyk, "\"" + cmyk + "\" has 4 colour components; only colour and grayscale JPEG files can be read"},
        {huge, "\"" + huge + "\" is 38000 x 38000 pixels, too large: 4332000000 bytes of samples, more than the "
               "1073741824 the loader takes"},
        {huge_progressive, "\"" + huge_progressive + "\" is 65500 x 65500 pixels, too large: 12870750000 bytes of "
                           "samples, more than the 1073741824 the loader takes"},
        {two_frames, "can't decode \"" + two_frames + "\": Invalid JPEG file structure: two SOF markers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
#if GTEST_HAS_DEATH_TEST  // not under node: WebAssembly cannot fork
        EXPECT_EXIT(slot_load_jpeg(c.path.c_str(), 2), ExitedWithCode(1), "^" + c.line + "\n$");
#endif

        slot_alloc(2, 4, 4);
        char message[4096] = "";
        EXPECT_EQ(slot_try_load_jpeg(c.path.c_str(), 2, message), 0);
        EXPECT_EQ(std::string(message), c.line);
        EXPECT_EQ(slot_is_empty(2), 1);

        int w = -1, h = -1;
        std::uint8_t* rgb = &bytes[0];
        EXPECT_EQ(jpeg_try_load_rgb(c.path.c_str(), w, h, rgb, message), 0);
        EXPECT_EQ(std::string(message), c.line);
        EXPECT_EQ(rgb, nullptr);
    }
}

// What a caller asks for: a declared size beyond its maxima is refused from the
// header; with whole, a file whose data ends early is refused, without libjpeg's warning.
TEST_F(JpegTest, LimitsAreCheckedFromTheHeaderAndWholeRefusesACutFile)
{
    const std::string wide = dir + "/wide.jpg";
    std::vector<std::uint8_t> rgb(128 * 64 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i * 7);
    write_jpeg(wide, 128, 64, 3, rgb, false, 90);
    std::vector<std::uint8_t> bytes = read_file(wide);
    const std::string cut = dir + "/cut.jpg";
    write_file(cut, std::span(bytes).first(bytes.size() / 2));
    // Ends early too, but with its end marker: libjpeg warns of damage, not of the file's end.
    std::vector<std::uint8_t> marked(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
    marked.insert(marked.end(), {0xFF, 0xD9});
    const std::string ended = dir + "/ended.jpg";
    write_file(ended, marked);

    const struct {
        std::string path;
        JpegLimits limits;
        std::string line;  // empty: loads
    } cases[] = {
        {wide, {128, 64, true}, ""},
        {wide, {127, 64, false}, "\"" + wide + "\" is 128 x 64 pixels, larger than the 127 x 64 asked for"},
        {wide, {128, 63, false}, "\"" + wide + "\" is 128 x 64 pixels, larger than the 128 x 63 asked for"},
        {cut, {128, 64, true}, "\"" + cut + "\" is cut short: Premature end of JPEG file"},
        {ended, {128, 64, true}, "\"" + ended + "\" is damaged: Corrupt JPEG data: premature end of data segment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        char message[4096] = "";
        ::testing::internal::CaptureStderr();
        const int loaded = slot_try_load_jpeg(c.path.c_str(), 2, message, c.limits);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(loaded, c.line.empty() ? 1 : 0);
        EXPECT_EQ(std::string(message), c.line);
        EXPECT_EQ(slot_is_empty(2), c.line.empty() ? 0 : 1);
    }

    int w = 0, h = 0;
    char message[4096] = "";
    EXPECT_EQ(jpeg_try_read_size(wide.c_str(), w, h, message), 1);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
}

TEST_F(JpegTest, NullPathAndSlotsOutsideTheTableAreRefused)
{
    const std::string path = dir + "/q.jpg";
    write_jpeg(path, 16, 16, 3, quadrants({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}}));
    const struct {
        const char* path;
        int index;
        std::string line;
    } cases[] = {
        {nullptr, 2, "can't load a JPEG file without a path: the path is null"},
        {path.c_str(), -1, "can't load \"" + path + "\" into slot -1: slots are 0 to 255"},
        {path.c_str(), SLOT_COUNT, "can't load \"" + path + "\" into slot 256: slots are 0 to 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        slot_alloc(2, 4, 4);
        char message[4096] = "";
        EXPECT_EQ(slot_try_load_jpeg(c.path, c.index, message), 0);
        EXPECT_EQ(std::string(message), c.line);
        EXPECT_EQ(slot_is_empty(c.index), 1);
        EXPECT_EQ(slot_is_empty(2), c.index == 2 ? 1 : 0);
#if GTEST_HAS_DEATH_TEST
        EXPECT_EXIT(slot_load_jpeg(c.path, c.index), ExitedWithCode(1), ::testing::Eq(c.line + "\n"));
#endif
    }
}

#if GTEST_HAS_DEATH_TEST && defined(__linux__) && !defined(MORVAIN_ASAN)

// The bytes of address space the process holds now, from /proc/self/statm.
rlim_t address_space_now()
{
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Memory that runs out, in a child whose address space is capped: first the
// decoder's buffer (8000 x 8000 x 3 bytes), then the slot's (x 4) after the
// decoder's was had. Either is a refusal with its line, never a success.
TEST_F(JpegTest, AllocationFailuresAreRefusals)
{
    // A small file declaring 8000 x 8000: the rows it lacks are decoded as grey.
    const std::string path = dir + "/big.jpg";
    write_jpeg(path, 8, 8, 3, std::vector<std::uint8_t>(8 * 8 * 3, 100));
    std::vector<std::uint8_t> bytes = read_file(path);
    const std::uint8_t sof0[] = {0xFF, 0xC0};
    const std::size_t at = std::size_t(std::search(bytes.begin(), bytes.end(), std::begin(sof0), std::end(sof0)) -
                                       bytes.begin());
    ASSERT_LT(at + 9, bytes.size());
    bytes[at + 5] = bytes[at + 7] = 8000 >> 8;
    bytes[at + 6] = bytes[at + 8] = 8000 & 0xFF;
    write_file(path, bytes);

    constexpr rlim_t MiB = 1 << 20;
    const struct {
        rlim_t room;  // address space allowed beyond what the child holds at the start
        unsigned long long bytes;
    } cases[] = {{64 * MiB, 8000ull * 8000 * 3}, {192000000 + 160 * MiB, 8000ull * 8000 * 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string line =
            "can't decode \"" + path + "\": Couldn't allocate " + std::to_string(c.bytes) + " bytes for image data";
        const auto load_capped = [&] {
            const rlim_t cap = address_space_now() + c.room;
            const rlimit limit{cap, cap};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(3);
            char message[4096] = "";
            const int loaded = slot_try_load_jpeg(path.c_str(), 2, message);
            std::fprintf(stderr, "%d %s\n", loaded, message);
            std::_Exit(loaded == 0 && slot_is_empty(2) ? 0 : 4);
        };
        EXPECT_EXIT(load_capped(), ExitedWithCode(0), "0 " + line + "\n");
    }
}
#endif

}  // namespace
