// The stage histograms: exact below 1,024 ns, then 512 buckets per doubling, so a
// run of any length costs the same fixed tables and a percentile is within 0.2 %.
#include "demo/frame_stats.h"

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Times below EXACT nanoseconds each get their own bucket; above that, each doubling of the time
// is split into PER_DOUBLING equal buckets.
constexpr int EXACT = 1024;
constexpr int PER_DOUBLING = 512;
constexpr int MAX_BITS = 50;  // about 13 days; longer times count as that
// 1,024 exact buckets plus 40 doublings (from 2^10 up to 2^50) of 512 each makes 21,504 buckets,
// the last being index 21,503.
constexpr int BUCKETS = EXACT + (MAX_BITS - 10) * PER_DOUBLING;

// These are fixed-size tables, zeroed by frame_stats_start, so frame_stats_add never allocates.
std::array<std::array<std::uint64_t, BUCKETS>, STAGE_COUNT> histograms;
std::array<std::uint64_t, STAGE_COUNT> samples;  // per stage: a stage may be skipped
std::uint64_t frames;
std::int64_t start_ns;

int bucket_of(std::int64_t ns)
{
    // Negative times count as 0, and times past 2^50 - 1 go to the top bucket.
    const std::uint64_t v = std::min(std::uint64_t(std::max<std::int64_t>(ns, 0)), (std::uint64_t(1) << MAX_BITS) - 1);
    if (v < EXACT)
        return int(v);
    const int shift = int(std::bit_width(v)) - 10;  // v >> shift is 512 to 1023
    // Example: 2,048 ns has bit width 12, so shift is 2 and 2048 >> 2 = 512, giving bucket 1024 +
    // 512 + 512 - 512 = 1,536. 2^50 - 1 lands on 21,503, the last bucket.
    return EXACT + (shift - 1) * PER_DOUBLING + int(v >> shift) - PER_DOUBLING;
}

// The middle of a bucket's range.
std::int64_t value_of(int bucket)
{
    if (bucket < EXACT)
        return bucket;
    // Inverts bucket_of: bucket 1,536 gives shift 2 and low (0 + 512) << 2 = 2,048, and the
    // function returns 2,048 + 2 = 2,050.
    const int shift = (bucket - EXACT) / PER_DOUBLING + 1;
    const std::int64_t low = std::int64_t((bucket - EXACT) % PER_DOUBLING + PER_DOUBLING) << shift;
    return low + (std::int64_t(1) << shift) / 2;
}

const char* const stage_names[STAGE_COUNT] = {"key query", "render", "convert", "flip or blit", "whole frame"};

}  // namespace

int frame_stats_requested()
{
    const char* value = std::getenv("MORVAIN_STATS");
    // Any other value, or no variable at all, gives 0.
    return value && std::strcmp(value, "1") == 0;
}

std::int64_t frame_stats_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void frame_stats_start()
{
    for (auto& histogram : histograms)
        histogram.fill(0);
    samples.fill(0);
    frames = 0;
    start_ns = frame_stats_now();
}

void frame_stats_add(std::span<const std::int64_t, STAGE_COUNT> ns)
{
    // A negative time leaves its stage's histogram and sample count untouched, while frames counts
    // every call.
    for (std::size_t s = 0; s < STAGE_COUNT; ++s)
        if (ns[s] >= 0) {
            ++histograms[s][std::size_t(bucket_of(ns[s]))];
            ++samples[s];
        }
    ++frames;
}

std::int64_t frame_stats_percentile(FrameStage stage, double share)
{
    const std::uint64_t count = samples[std::size_t(stage)];
    if (count == 0)
        return 0;
    // Nearest rank: with 100 samples and share 0.5, rank is 50, and the result is the first bucket
    // whose running total reaches 50. The floor of 1 makes share 0 give the lowest recorded
    // bucket.
    const std::uint64_t rank = std::max<std::uint64_t>(1, std::uint64_t(std::ceil(share * double(count))));
    std::uint64_t seen = 0;
    const auto& histogram = histograms[std::size_t(stage)];
    for (int b = 0; b < BUCKETS; ++b) {
        seen += histogram[std::size_t(b)];
        if (seen >= rank)
            return value_of(b);
    }
    // Reached only when rank exceeds the sample count, as with a share above 1.
    return value_of(BUCKETS - 1);
}

void frame_stats_write(std::FILE* out)
{
    if (frames == 0)
        return;
    // Measured up to the moment of writing, so the rate also counts any time after the last frame.
    const double seconds = double(frame_stats_now() - start_ns) / 1e9;
    std::fprintf(out, "MORVAIN_STATS: %llu frames in %.3f s, %.1f frames per second\n",
                 static_cast<unsigned long long>(frames), seconds, seconds > 0 ? double(frames) / seconds : 0.0);
    std::fprintf(out, "%-12s %10s %10s\n", "stage", "median ms", "p99 ms");
    for (int s = 0; s < STAGE_COUNT; ++s)
        if (samples[std::size_t(s)] == 0)
            std::fprintf(out, "%-12s %10s %10s\n", stage_names[s], "-", "-");
        else
            std::fprintf(out, "%-12s %10.4f %10.4f\n", stage_names[s],
                         double(frame_stats_percentile(FrameStage(s), 0.5)) / 1e6,
                         double(frame_stats_percentile(FrameStage(s), 0.99)) / 1e6);
}
