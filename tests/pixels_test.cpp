// The pixel-run operations: the exact values, every vector variant against the
// scalar one on random runs, the blend step over every (s, d, w), and runs that
// end at unmapped pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/pixels.h"
#include "display/pixels_variants.h"
#include "display/stream_threshold.h"
#include "tests/support/guard_pages.h"
#include "tests/support/test_seed.h"

namespace {

// Through the public function, so that the variant picked for this CPU is checked too.
void run_public(PixelsOp op, Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t value)
{
    switch (op) {
    case PixelsOp::copy: pixels_copy(destination, source, count); break;
    case PixelsOp::multiply: pixels_multiply(destination, source, count); break;
    case PixelsOp::blend_scaled: pixels_blend_scaled(destination, source, count, value); break;
    case PixelsOp::blend: pixels_blend(destination, source, count); break;
    case PixelsOp::blend_sparse: pixels_blend_sparse(destination, source, count); break;
    case PixelsOp::blend_dimmed: pixels_blend_dimmed(destination, source, count, value); break;
    }
}

// Every variant this CPU can run, scalar first.
std::vector<PixelsVariant> runnable(PixelsOp op)
{
    std::vector<PixelsVariant> paths;
    for (const PixelsVariant& path : pixels_variants(op))
        if (cpu_supports(path.level))
            paths.push_back(path);
    return paths;
}

struct ExactCase {
    PixelsOp op;
    std::uint32_t value;
    std::vector<Pixel> source;
    std::vector<Pixel> destination;
    std::vector<Pixel> expected;
};

const ExactCase exact_cases[] = {
    {PixelsOp::blend, 0, {0xFFFFFFFF}, {0x00000000}, {0xFDFDFDFD}},
    {PixelsOp::blend, 0, {0xFF000000}, {0xFFFFFFFF}, {0xFF000000}},
    {PixelsOp::blend, 0, {0x80FFFFFF}, {0x00000000}, {0x407F7F7F}},
    {PixelsOp::blend, 0, {0xFF000000}, {0xFF010101}, {0xFF000000}},  // the clamp
    {PixelsOp::blend, 0, {0x00FFFFFF}, {0x12345678}, {0x12345678}},
    {PixelsOp::blend, 0, {0x80C0FF01, 0x7F00FF80}, {0x80C0FF01, 0x7F00FF80}, {0x80C0FF01, 0x7F00FF80}},
    {PixelsOp::multiply, 0, {0xFFFFFFFF}, {0xFFFFFFFF}, {0xFEFEFEFE}},
    {PixelsOp::multiply, 0, {0x80808080}, {0xFF402010}, {0x7F201008}},
    {PixelsOp::multiply, 0, {0x00FF01FF}, {0xFF00FFFF}, {0x000000FE}},
    {PixelsOp::blend_scaled, 256, {0xFFFFFFFF}, {0x00000000}, {0xFDFDFDFD}},
    {PixelsOp::blend_scaled, 128, {0xFFFFFFFF}, {0x00000000}, {0x7E7E7E7E}},
    {PixelsOp::blend_scaled, 0, {0xFFFFFFFF}, {0x00000000}, {0x00000000}},
    {PixelsOp::blend_scaled, 258, {0xFFFFFFFF}, {0x00000000}, {0x00000000}},  // the weight wraps to 0
    {PixelsOp::blend_scaled, 300, {0xFFFFFFFF}, {0x00000000}, {0x29292929}},
    {PixelsOp::blend_scaled, 0x12340100, {0xFFFFFFFF}, {0x00000000}, {0xFDFDFDFD}},  // high bits ignored
    {PixelsOp::blend_dimmed,
     0x40404040,
     {0xFF808080, 0xFF808080, 0xFF808080},
     {0x00000000, 0x00000000, 0x00000000},
     {0x8D2F2F2F, 0x8D2F2F2F, 0x8D2F2F2F}},
    {PixelsOp::blend_dimmed, 0xFF000000, {0x80FFFFFF}, {0x12345678}, {0x12345678}},  // floor at 0: transparent
    {PixelsOp::blend_sparse,
     0,
     {0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0xFFFFFFFF},
     {0, 0, 0, 0, 0, 0, 0},
     {0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000, 0xFDFDFDFD, 0x407F7F7F, 0xFDFDFDFD}},
    {PixelsOp::blend_sparse, 0, {0xFFFFFFFF, 0x00FFFFFF}, {0, 0x12345678}, {0xFDFDFDFD, 0x12345678}},  // mixed pair
    {PixelsOp::blend_sparse, 0, {0xFFFFFFFF}, {0}, {0xFDFDFDFD}},  // an odd last Pixel is blended
    {PixelsOp::copy, 0, {0x12345678, 0x00000000, 0xFFFFFFFF}, {1, 2, 3}, {0x12345678, 0x00000000, 0xFFFFFFFF}},
};

// A case repeated k times, so that the vector bodies see it and not only the
// ends of runs. For sparse blending the pairs of the run must stay the pairs of
// the case: only its even part repeats, and an odd last Pixel stays last.
std::vector<Pixel> tiled(const std::vector<Pixel>& run, int k, bool keep_pairs)
{
    const std::size_t repeated = keep_pairs ? run.size() & ~std::size_t(1) : run.size();
    std::vector<Pixel> out;
    for (int i = 0; i < k; ++i)
        out.insert(out.end(), run.begin(), run.begin() + std::ptrdiff_t(repeated));
    out.insert(out.end(), run.begin() + std::ptrdiff_t(repeated), run.end());
    return out;
}

TEST(Pixels, ExactValuesInEveryVariant)
{
    for (const ExactCase& c : exact_cases) {
        std::vector<PixelsVariant> paths = runnable(c.op);
        paths.push_back({"public", nullptr, cpu_level(), true});
        const bool keep_pairs = c.op == PixelsOp::blend_sparse;
        for (const int k : {1, 45}) {
            const std::vector<Pixel> source = tiled(c.source, k, keep_pairs);
            const std::vector<Pixel> expected = tiled(c.expected, k, keep_pairs);
            for (const PixelsVariant& path : paths) {
                std::vector<Pixel> out = tiled(c.destination, k, keep_pairs);
                const auto n = std::uint32_t(out.size());
                if (path.run)
                    path.run(out.data(), source.data(), n, c.value);
                else
                    run_public(c.op, out.data(), source.data(), n, c.value);
                for (std::size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], expected[i])
                        << pixels_op_name(c.op) << " " << path.name << " value " << c.value << " run "
                        << out.size() << " pixel " << i << " source 0x" << std::hex << source[i];
            }
        }
    }
}

// Alphas 0 and 255 and pairs mixing them come often; so do channels at 0 and 255.
Pixel interesting_pixel(std::mt19937& rng)
{
    static constexpr std::uint32_t edges[] = {0, 1, 127, 128, 254, 255};
    auto channel = [&](unsigned roll) -> std::uint32_t {
        return roll < 3 ? 0 : roll < 6 ? 255 : roll < 8 ? edges[rng() % 6] : rng() & 0xFF;
    };
    const std::uint32_t alpha = channel(rng() % 12);
    Pixel p = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8)
        p |= channel(rng() % 16) << shift;
    return p;
}

std::uint32_t interesting_value(std::mt19937& rng)
{
    static constexpr std::uint32_t specials[] = {0, 1, 128, 255, 256, 257, 258, 300, 0xFFFF, 0x10100, 0x40404040,
                                                 0xFF000000, 0x00FFFFFF, 0xFFFFFFFF};
    return rng() % 2 ? specials[rng() % std::size(specials)] : std::uint32_t(rng());
}

// Every length to 300 at every byte offset within a 64-byte line, source and
// destination apart: the wide variants start their stores at a vector boundary,
// so each length meets every first part, every whole-vector count and every last part.
TEST(Pixels, EveryVariantMatchesScalarOnRandomRuns)
{
    constexpr std::uint32_t LONGEST = 300;
    constexpr std::uint32_t GUARD = 16;  // Pixels on each side of the destination
    constexpr std::size_t LINE = 64;
    constexpr Pixel GUARD_VALUE = 0xA5C3E1F0;
    const std::uint32_t seed = test_seed();
    std::mt19937 rng(seed);

    using Bytes = std::array<std::uint8_t, (LONGEST + 2 * GUARD) * 4 + LINE>;
    alignas(LINE) static std::array<std::uint8_t, LONGEST * 4 + LINE> source_bytes;
    alignas(LINE) static Bytes before, expected, out;

    for (const PixelsOp op : PIXELS_OPS) {
        const std::vector<PixelsVariant> paths = runnable(op);
        for (std::uint32_t length = 0; length <= LONGEST; ++length) {
            for (unsigned misalign = 0; misalign < LINE; ++misalign) {
                // Source and destination misaligned differently, by whole bytes.
                auto* const source = reinterpret_cast<Pixel*>(source_bytes.data() + (misalign * 7 + length) % LINE);
                std::uint8_t* const guarded = before.data() + misalign;
                std::vector<Pixel> run(length);
                for (Pixel& p : run)
                    p = interesting_pixel(rng);
                // Through bytes: the runs are not always at Pixel boundaries, and may be empty.
                std::copy_n(reinterpret_cast<const std::uint8_t*>(run.data()), length * 4,
                            reinterpret_cast<std::uint8_t*>(source));
                for (std::uint32_t i = 0; i < length; ++i)
                    if (rng() % 8)  // else a Pixel over itself
                        run[i] = interesting_pixel(rng);
                for (std::uint32_t g = 0; g < GUARD; ++g) {
                    std::memcpy(guarded + g * 4, &GUARD_VALUE, 4);
                    std::memcpy(guarded + (GUARD + length + g) * 4, &GUARD_VALUE, 4);
                }
                std::copy_n(reinterpret_cast<const std::uint8_t*>(run.data()), length * 4, guarded + GUARD * 4);
                const std::uint32_t value = interesting_value(rng);

                expected = before;
                auto* const reference = reinterpret_cast<Pixel*>(expected.data() + misalign + GUARD * 4);
                pixels_variants(op)[0].run(reference, source, length, value);
                ASSERT_EQ(std::memcmp(expected.data(), before.data(), misalign + GUARD * 4), 0);
                ASSERT_EQ(std::memcmp(expected.data() + misalign + (GUARD + length) * 4,
                                      before.data() + misalign + (GUARD + length) * 4, GUARD * 4),
                          0);

                for (const PixelsVariant& path : paths) {
                    out = before;
                    path.run(reinterpret_cast<Pixel*>(out.data() + misalign + GUARD * 4), source, length, value);
                    ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size()), 0)
                        << pixels_op_name(op) << " " << path.name << " length " << length << " misalign "
                        << misalign << " value 0x" << std::hex << value << std::dec << "; " << seed_note(seed);
                }
            }
        }
    }
}

// Runs as long as a large frame's rows, which the widest variant works with
// narrower vectors when source and destination lie apart by other than whole
// lines: every such distance, at a few places of the destination.
TEST(Pixels, LongRunsMatchScalarAtEveryDistanceOfSourceAndDestination)
{
    constexpr std::uint32_t LENGTH = 1024 + 37;
    std::mt19937 rng(test_seed());
    std::vector<Pixel> run(LENGTH), destination(LENGTH);
    for (Pixel& p : run)
        p = interesting_pixel(rng);
    for (Pixel& p : destination)
        p = interesting_pixel(rng);
    alignas(64) static std::array<std::uint8_t, LENGTH * 4 + 128> source_bytes, expected, out;
    for (const PixelsOp op : PIXELS_OPS)
        for (unsigned distance = 0; distance < 64; distance += 4)
            for (const unsigned place : {0u, 4u, 16u, 52u}) {
                auto* const source = reinterpret_cast<Pixel*>(source_bytes.data() + (place + distance) % 64);
                std::memcpy(source, run.data(), LENGTH * 4);
                std::memcpy(expected.data() + place, destination.data(), LENGTH * 4);
                pixels_variants(op)[0].run(reinterpret_cast<Pixel*>(expected.data() + place), source, LENGTH, 0x180);
                for (const PixelsVariant& path : runnable(op)) {
                    std::memcpy(out.data() + place, destination.data(), LENGTH * 4);
                    path.run(reinterpret_cast<Pixel*>(out.data() + place), source, LENGTH, 0x180);
                    ASSERT_EQ(std::memcmp(out.data() + place, expected.data() + place, LENGTH * 4), 0)
                        << pixels_op_name(op) << " " << path.name << " destination +" << place << ", source +"
                        << distance << " from it";
                }
            }
}

// Source and destination may be the very same run.
TEST(Pixels, EveryVariantWorksInPlace)
{
    std::mt19937 rng(3);
    std::vector<Pixel> run(300);
    for (const PixelsOp op : PIXELS_OPS) {
        for (const PixelsVariant& path : runnable(op)) {
            for (const std::uint32_t length : {1u, 7u, 16u, 37u, 300u}) {
                for (Pixel& p : run)
                    p = interesting_pixel(rng);
                std::vector<Pixel> expected = run;
                pixels_variants(op)[0].run(expected.data(), run.data(), length, 0x180);
                path.run(run.data(), run.data(), length, 0x180);
                ASSERT_EQ(run, expected) << pixels_op_name(op) << " " << path.name << " length " << length;
            }
        }
    }
}

// The blend step as written: floors of exact quotients, then the clamp.
std::uint32_t blend_formula(int s, int d, int w)
{
    const int t = int(std::floor((s - d) / 2.0));
    const int u = int(std::floor(t * w / 128.0));
    return std::uint32_t(std::clamp(d + u, 0, 255));
}

// Red runs through every (s, d) for each weight; the other channels see the same
// values in other orders, and alpha is the weight itself.
TEST(Pixels, BlendStepOverEverySourceDestinationAndWeight)
{
    const std::vector<PixelsVariant> paths = runnable(PixelsOp::blend);
    std::vector<Pixel> source(65536), destination(65536), expected(65536), out(65536);
    std::vector<std::uint8_t> formula(65536);
    for (int w = 0; w < 256; ++w) {
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d)
                formula[s * 256 + d] = std::uint8_t(blend_formula(s, d, w));
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                const int i = s * 256 + d;
                const int sg = 255 - s, dg = 255 - d, sb = s ^ 0x5A, db = d ^ 0xA5, da = (d + 77) & 0xFF;
                source[i] = Pixel(w) << 24 | Pixel(s) << 16 | Pixel(sg) << 8 | Pixel(sb);
                destination[i] = Pixel(da) << 24 | Pixel(d) << 16 | Pixel(dg) << 8 | Pixel(db);
                expected[i] = blend_formula(w, da, w) << 24 | Pixel(formula[i]) << 16 |
                              Pixel(formula[sg * 256 + dg]) << 8 | Pixel(formula[sb * 256 + db]);
            }
        }
        for (const PixelsVariant& path : paths) {
            out = destination;
            path.run(out.data(), source.data(), 65536, 0);
            if (out != expected) {
                const auto at = std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
                FAIL() << path.name << " w " << w << " source 0x" << std::hex << source[at] << " destination 0x"
                       << destination[at] << " gives 0x" << out[at] << ", not 0x" << expected[at];
            }
        }
    }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)  // the same code everywhere: guarded pages on Linux tell enough
// Runs that start or end at an unmapped page: no variant reads or writes a byte
// outside its runs, including when count is 0.
TEST(Pixels, NoVariantTouchesMemoryOutsideItsRuns)
{
    const GuardedPage source_guarded = guarded_page_alloc();
    const GuardedPage destination_guarded = guarded_page_alloc();
    ASSERT_NE(source_guarded.data, nullptr);
    ASSERT_NE(destination_guarded.data, nullptr);
    const std::size_t page = source_guarded.size;
    std::uint8_t* const source_page = source_guarded.data;
    std::uint8_t* const destination_page = destination_guarded.data;
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < page; ++i) {
        source_page[i] = std::uint8_t(rng());
        destination_page[i] = std::uint8_t(rng());
    }
    std::vector<Pixel> expected(300);
    for (const PixelsOp op : PIXELS_OPS) {
        for (const PixelsVariant& path : runnable(op)) {
            for (std::uint32_t length = 0; length <= 300; ++length) {
                for (const bool at_end : {false, true}) {
                    const std::size_t offset = at_end ? page - length * 4 : 0;
                    auto* const source = reinterpret_cast<const Pixel*>(source_page + offset);
                    auto* const destination = reinterpret_cast<Pixel*>(destination_page + offset);
                    std::memcpy(expected.data(), destination, length * 4);
                    pixels_variants(op)[0].run(expected.data(), source, length, 0x300);
                    path.run(destination, source, length, 0x300);
                    ASSERT_EQ(std::memcmp(expected.data(), destination, length * 4), 0)
                        << pixels_op_name(op) << " " << path.name << " length " << length;
                }
            }
        }
    }
    guarded_page_free(source_guarded);
    guarded_page_free(destination_guarded);
}
#endif

// Long runs are copied past the cache from an aligned point on: the head before
// it and the tail after it must land exactly too, on either side of the threshold.
TEST(Pixels, LongCopiesAreExactAtEveryAlignment)
{
    const auto streamed = std::uint32_t(STREAM_MIN_BYTES / 8);  // a copy reads and writes 4 bytes a Pixel
    for (const std::uint32_t length : {streamed - 1, streamed + 37}) {
        std::vector<Pixel> source(length);
        std::mt19937 rng(2);
        for (Pixel& p : source)
            p = Pixel(rng());
        std::vector<std::uint8_t> out(std::size_t(length + 8) * 4);
        for (const PixelsVariant& path : runnable(PixelsOp::copy)) {
            for (unsigned misalign = 0; misalign < 16; ++misalign) {
                SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(length) + " Pixels, misalign " +
                             std::to_string(misalign));
                std::fill(out.begin(), out.end(), 0xEE);
                path.run(reinterpret_cast<Pixel*>(out.data() + 4 + misalign), source.data(), length, 0);
                ASSERT_EQ(std::memcmp(out.data() + 4 + misalign, source.data(), std::size_t(length) * 4), 0);
                ASSERT_EQ(out[3 + misalign], 0xEE);
                ASSERT_EQ(out[4 + misalign + std::size_t(length) * 4], 0xEE);
            }
        }
    }
}

}  // namespace
