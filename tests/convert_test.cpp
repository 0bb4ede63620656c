// The converters: request_converter's table, the exact bytes of known Pixels in
// every format through every variant, and every vector variant against the
// scalar formula over all row lengths to 300 and all misalignments, with guard
// bytes around the destination and source rows that end where a readable page does.
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/convert.h"
#include "display/convert_variants.h"
#include "tests/support/guard_pages.h"
#include "tests/support/test_seed.h"

namespace {

TEST(RequestConverter, GivesTheConverterOfEachFormat)
{
    const struct {
        std::uint32_t bits, red, green, blue;
        Converter expected;
    } cases[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, convert_xrgb8888}, {32, 0xFF, 0xFF00, 0xFF0000, convert_xbgr8888},
        {24, 0xFF0000, 0xFF00, 0xFF, convert_rgb888},   {24, 0xFF, 0xFF00, 0xFF0000, convert_bgr888},
        {16, 0xF800, 0x7E0, 0x1F, convert_rgb565},      {16, 0x1F, 0x7E0, 0xF800, convert_bgr565},
        {16, 0x7C00, 0x3E0, 0x1F, convert_rgb555},      {16, 0x1F, 0x3E0, 0x7C00, convert_bgr555},
        // anything else, near misses included
        {15, 0x7C00, 0x3E0, 0x1F, nullptr},             {8, 0, 0, 0, nullptr},
        {32, 0xFF0000, 0xFF00, 0xFE, nullptr},          {16, 0xF800, 0x7E0, 0x3F, nullptr},
        {24, 0xFF0000, 0xFF, 0xFF00, nullptr},          {32, 0xFF000000, 0xFF0000, 0xFF00, nullptr},
        {24, 0xF800, 0x7E0, 0x1F, nullptr},             {16, 0xFF0000, 0xFF00, 0xFF, nullptr},
        {0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request_converter(c.bits, c.red, c.green, c.blue), c.expected)
            << c.bits << " bits, masks " << std::hex << c.red << " " << c.green << " " << c.blue;
}

// A frame of STREAM_MIN_BYTES or more (canvas plus surface bytes) takes
// the format's streaming variant where cpu_level() allows it; one Pixel less, and the
// demo's 640 x 480, keep the cached converter.
TEST(RequestConverter, StreamsFramesFromTheThresholdOnAndNoSmallerOnes)
{
    constexpr std::uint32_t masks[][4] = {
        {32, 0xFF0000, 0xFF00, 0xFF}, {32, 0xFF, 0xFF00, 0xFF0000}, {24, 0xFF0000, 0xFF00, 0xFF},
        {24, 0xFF, 0xFF00, 0xFF0000}, {16, 0xF800, 0x7E0, 0x1F},    {16, 0x1F, 0x7E0, 0xF800},
        {16, 0x7C00, 0x3E0, 0x1F},    {16, 0x1F, 0x3E0, 0x7C00},
    };
    static_assert(STREAM_MIN_BYTES > 640 * 480 * 8, "the demo's frame must stay in the cache");
    for (std::size_t f = 0; f < convert_formats().size(); ++f) {
        const ConvertFormat& format = convert_formats()[f];
        SCOPED_TRACE(format.name);
        // Within the MORVAIN_CPU cap only: the copies capped below avx512 expect no streaming.
        Converter streaming = format.convert;
        for (const ConvertVariant& variant : format.variants)
            if (variant.level <= cpu_level() && variant.streams)
                streaming = variant.run;
        const std::uint64_t bytes_per_pixel = 4 + format.bytes_per_pixel;
        const std::uint64_t first_streamed = (STREAM_MIN_BYTES + bytes_per_pixel - 1) / bytes_per_pixel;
        const auto pick = [&](std::uint64_t pixels) {
            return request_frame_converter(masks[f][0], masks[f][1], masks[f][2], masks[f][3], pixels);
        };
        EXPECT_EQ(pick(0), format.convert);
        EXPECT_EQ(pick(640 * 480), format.convert);
        EXPECT_EQ(pick(first_streamed - 1), format.convert);
        EXPECT_EQ(pick(first_streamed), streaming);
        EXPECT_EQ(pick(4096 * 2160), streaming);
    }
    EXPECT_EQ(request_frame_converter(15, 0x7C00, 0x3E0, 0x1F, 4096 * 2160), nullptr);
}

// Bytes of one Pixel in each format, in the order of convert_formats().
struct ExactCase {
    Pixel pixel;
    std::array<std::array<std::uint8_t, 4>, 8> bytes;
};

const ExactCase exact_cases[] = {
    {0x12345678,
     {{{0x78, 0x56, 0x34, 0x12}, {0x34, 0x56, 0x78, 0x00}, {0x78, 0x56, 0x34}, {0x34, 0x56, 0x78},
       {0xAF, 0x32}, {0xA6, 0x7A}, {0x4F, 0x19}, {0x46, 0x3D}}}},
    {0xFFFFFFFF,
     {{{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
       {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0x7F}, {0xFF, 0x7F}}}},
    {0x00070307,
     {{{0x07, 0x03, 0x07, 0x00}, {0x07, 0x03, 0x07, 0x00}, {0x07, 0x03, 0x07}, {0x07, 0x03, 0x07},
       {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}}}},
    {0x80FF00FF,
     {{{0xFF, 0x00, 0xFF, 0x80}, {0xFF, 0x00, 0xFF, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0x00, 0xFF},
       {0x1F, 0xF8}, {0x1F, 0xF8}, {0x1F, 0x7C}, {0x1F, 0x7C}}}},
};

TEST(Converters, WriteTheExactBytesOfKnownPixels)
{
    ASSERT_EQ(convert_formats().size(), 8u);
    std::vector<Pixel> source(300);
    std::vector<std::uint8_t> destination(300 * 4);
    for (std::size_t f = 0; f < convert_formats().size(); ++f) {
        const ConvertFormat& format = convert_formats()[f];
        std::vector<std::pair<std::string, Converter>> runs{{"public", format.convert}};
        for (const ConvertVariant& path : format.variants)
            if (cpu_supports(path.level))
                runs.emplace_back(path.name, path.run);
        for (const ExactCase& c : exact_cases) {
            source.assign(source.size(), c.pixel);
            // rows of one Pixel, of a few blocks plus a remainder, and of many blocks
            for (const std::uint32_t count : {1u, 13u, 17u, 300u}) {
                for (const auto& [name, run] : runs) {
                    std::fill(destination.begin(), destination.end(), 0xEE);  // no format's byte here
                    run(source.data(), destination.data(), count);
                    for (std::uint32_t i = 0; i < count; ++i)
                        ASSERT_EQ(0, std::memcmp(&destination[i * format.bytes_per_pixel], c.bytes[f].data(),
                                                 format.bytes_per_pixel))
                            << format.name << " " << name << ", Pixel " << std::hex << c.pixel << std::dec
                            << ", count " << count << ", at " << i;
                }
            }
        }
    }
}

// One vector variant of one format.
struct Variant {
    std::size_t format, path;
};

std::vector<Variant> vector_variants()
{
    std::vector<Variant> all;
    for (std::size_t f = 0; f < convert_formats().size(); ++f)
        for (std::size_t p = 1; p < convert_formats()[f].variants.size(); ++p)
            all.push_back({f, p});
    return all;
}

void PrintTo(const Variant& v, std::ostream* out)
{
    *out << convert_formats()[v.format].name << " " << convert_formats()[v.format].variants[v.path].name;
}

std::string variant_name(const testing::TestParamInfo<Variant>& info)
{
    const ConvertFormat& format = convert_formats()[info.param.format];
    std::string name = std::string(format.name) + "_" + format.variants[info.param.path].name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

constexpr std::uint32_t MAX_COUNT = 300;
constexpr std::size_t GUARD = 64;  // more than any vector store

class ConvertVariants : public testing::TestWithParam<Variant> {
protected:
    void SetUp() override
    {
        if (!cpu_supports(path().level))
            GTEST_SKIP() << "this CPU cannot run " << path().name;
        seed = test_seed();
        random.seed(seed);
        pattern.resize(GUARD + 63 + MAX_COUNT * 4 + GUARD);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = std::uint8_t(i * 37 + 11);
    }

    const ConvertFormat& format() const { return convert_formats()[GetParam().format]; }
    const ConvertVariant& path() const { return format().variants[GetParam().path]; }
    Converter scalar() const { return format().variants[0].run; }

    // Runs the variant from source into a destination at misalignment shift in a
    // buffer of known bytes, and checks that it wrote expected and nothing else.
    void check(const Pixel* source, std::uint32_t count, std::size_t shift, const std::vector<std::uint8_t>& expected)
    {
        destination = pattern;
        std::uint8_t* const at = destination.data() + GUARD + shift;
        path().run(source, at, count);
        const std::size_t bytes = std::size_t(count) * format().bytes_per_pixel;
        ASSERT_EQ(0, std::memcmp(at, expected.data(), bytes)) << first_difference(at, expected, bytes);
        const std::size_t before = GUARD + shift, after = before + bytes;
        EXPECT_EQ(0, std::memcmp(destination.data(), pattern.data(), before)) << "wrote before the row";
        EXPECT_EQ(0, std::memcmp(destination.data() + after, pattern.data() + after, destination.size() - after))
            << "wrote past the row";
    }

    std::string first_difference(const std::uint8_t* got, const std::vector<std::uint8_t>& expected,
                                 std::size_t bytes) const
    {
        const std::uint32_t bpp = format().bytes_per_pixel;
        for (std::size_t i = 0; i < bytes; ++i)
            if (got[i] != expected[i])
                return "first wrong byte " + std::to_string(i) + " (Pixel " + std::to_string(i / bpp) + "): " +
                       std::to_string(got[i]) + " for " + std::to_string(expected[i]);
        return {};
    }

    std::string trace() const
    {
        return seed_note(seed);
    }

    std::uint32_t seed = 0;
    std::mt19937 random;
    std::vector<std::uint8_t> pattern;  // the destination buffer before each call
    std::vector<std::uint8_t> destination;
};

TEST_P(ConvertVariants, MatchesScalarAtEveryLengthAndAlignment)
{
    SCOPED_TRACE(trace());
    std::vector<Pixel> pixels(MAX_COUNT);
    std::vector<std::uint8_t> shifted_source(MAX_COUNT * 4 + 16);
    std::vector<std::uint8_t> expected(MAX_COUNT * 4);
    for (std::uint32_t count = 0; count <= MAX_COUNT; ++count) {
        for (Pixel& p : pixels)
            p = random();
        scalar()(pixels.data(), expected.data(), count);
        for (std::size_t source_shift = 0; source_shift < 16; ++source_shift) {
            std::memcpy(shifted_source.data() + source_shift, pixels.data(), std::size_t(count) * 4);
            const auto* source = reinterpret_cast<const Pixel*>(shifted_source.data() + source_shift);
            // every place within a line: streamed stores start on a line boundary
            for (std::size_t destination_shift = 0; destination_shift < 64; ++destination_shift) {
                SCOPED_TRACE("count " + std::to_string(count) + ", source +" + std::to_string(source_shift) +
                             ", destination +" + std::to_string(destination_shift));
                check(source, count, destination_shift, expected);
                if (HasFailure())
                    return;
            }
        }
    }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)  // the same code everywhere: guarded pages on Linux tell enough
// An over-read ends the program with a fault; this names the row that caused it.
char faulting_case[128];

void report_fault(int)
{
    const char prefix[] = "fault while converting ";
    [[maybe_unused]] auto n = write(2, prefix, sizeof prefix - 1);
    n = write(2, faulting_case, strnlen(faulting_case, sizeof faulting_case));
    n = write(2, "\n", 1);
    _exit(1);
}

// Source rows that end exactly at the end of a readable page, the next page
// unreadable, so that reading one byte past the row faults; and rows that begin
// at the start of a page after an unreadable one.
// Rows as long as a large frame's, which the wide variants work with other
// vectors when the source lies off a line boundary: every place of the source
// within a line, a few of the destination.
TEST_P(ConvertVariants, LongRowsMatchScalarWhereverTheSourceLies)
{
    SCOPED_TRACE(trace());
    const std::uint32_t bpp = format().bytes_per_pixel;
    for (const std::uint32_t count : {1024u, 2048u + 37u}) {
        std::vector<Pixel> pixels(count);
        for (Pixel& p : pixels)
            p = random();
        std::vector<std::uint8_t> expected(std::size_t(count) * bpp);
        scalar()(pixels.data(), expected.data(), count);
        std::vector<std::uint8_t> source_bytes(std::size_t(count) * 4 + 128);
        std::vector<std::uint8_t> out(std::size_t(count) * bpp + 128);
        const std::size_t to_line = (64 - reinterpret_cast<std::uintptr_t>(source_bytes.data()) % 64) % 64;
        for (std::size_t source_shift = 0; source_shift < 64; ++source_shift) {
            std::uint8_t* const source = source_bytes.data() + to_line + source_shift;
            std::memcpy(source, pixels.data(), std::size_t(count) * 4);
            for (const std::size_t destination_shift : {0, 1, 16, 52}) {
                std::fill(out.begin(), out.end(), 0xA5);
                path().run(reinterpret_cast<const Pixel*>(source), out.data() + destination_shift, count);
                ASSERT_EQ(0, std::memcmp(out.data() + destination_shift, expected.data(), expected.size()))
                    << "count " << count << ", source +" << source_shift << " in its line, destination +"
                    << destination_shift;
                ASSERT_EQ(out[destination_shift + expected.size()], 0xA5) << "wrote past the row";
            }
        }
    }
}

TEST_P(ConvertVariants, ReadsNothingOutsideTheRow)
{
    SCOPED_TRACE(trace());
    const GuardedPage guarded = guarded_page_alloc();
    ASSERT_NE(guarded.data, nullptr);
    const std::size_t page = guarded.size;
    ASSERT_GE(page, MAX_COUNT * 4);
    std::uint8_t* const readable = guarded.data;
    struct sigaction on_fault {};
    on_fault.sa_handler = report_fault;
    struct sigaction previous {};
    sigaction(SIGSEGV, &on_fault, &previous);

    std::vector<Pixel> pixels(MAX_COUNT);
    std::vector<std::uint8_t> expected(MAX_COUNT * 4);
    for (std::uint32_t count = 0; count <= MAX_COUNT && !HasFailure(); ++count) {
        for (Pixel& p : pixels)
            p = random();
        scalar()(pixels.data(), expected.data(), count);
        const std::size_t bytes = std::size_t(count) * 4;
        for (std::uint8_t* const start : {readable + page - bytes, readable}) {
            std::memcpy(start, pixels.data(), bytes);
            for (std::size_t destination_shift = 0; destination_shift < 16; ++destination_shift) {
                std::snprintf(faulting_case, sizeof faulting_case, "%s %s, count %u, %s, destination +%zu, %s",
                              format().name, path().name, count, start == readable ? "at page start" : "at page end",
                              destination_shift, trace().c_str());
                SCOPED_TRACE(faulting_case);
                check(reinterpret_cast<const Pixel*>(start), count, destination_shift, expected);
                if (HasFailure())
                    break;
            }
        }
    }
    sigaction(SIGSEGV, &previous, nullptr);
    guarded_page_free(guarded);
}
#endif

INSTANTIATE_TEST_SUITE_P(Vector, ConvertVariants, testing::ValuesIn(vector_variants()), variant_name);

}  // namespace
