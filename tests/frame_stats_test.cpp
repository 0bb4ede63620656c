// The stage histograms behind MORVAIN_STATS: percentiles by nearest rank, exact
// for short times and within 0.2 % for long ones, and the table they give.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/frame_stats.h"

namespace {

// Records each value as every stage of one frame.
void add_frames(const std::vector<std::int64_t>& values)
{
    // Each value is written into every stage's slot, so one frame_stats_add per value gives all
    // STAGE_COUNT histograms the same recorded time.
    for (const std::int64_t v : values) {
        std::array<std::int64_t, STAGE_COUNT> ns;
        ns.fill(v);
        frame_stats_add(ns);
    }
}

// Renders frame_stats_write into a string through a POSIX memory stream.
std::string written()
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    frame_stats_write(out);
    // The stream's text and size are only final once it is flushed, so fclose must come before
    // they are read.
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(FrameStats, PercentilesAreTheNearestRankOfTheRecordedTimes)
{
    const struct {
        const char* what;
        std::vector<std::int64_t> values;
        double share;
        std::int64_t expected;
    } cases[] = {
        {"one frame", {700}, 0.5, 700},
        {"median of an odd count", {5, 1, 900, 3, 4}, 0.5, 4},
        {"median of an even count: the lower middle", {10, 20, 30, 40}, 0.5, 20},
        {"p99 of 100 frames: the 99th", std::vector<std::int64_t>(99, 100), 0.99, 100},
        {"zero and negative times count as 0", {-5, 0, 0}, 0.5, 0},
        {"the last exact bucket", {1023}, 0.5, 1023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from frame_stats_start so that the previous case's frames do not count
        // in its percentiles.
        frame_stats_start();
        add_frames(c.values);
        // add_frames recorded the same values for every stage, so each stage must give the same
        // answer.
        for (int s = 0; s < STAGE_COUNT; ++s)
            EXPECT_EQ(frame_stats_percentile(FrameStage(s), c.share), c.expected);
    }

    // One slow frame in a hundred: the median ignores it, the 99th percentile
    // too, the maximum does not.
    frame_stats_start();
    // Nearest rank over 100 frames: share 0.5 picks the 50th and 0.99 the 99th, both 500000; share
    // 1.0 picks the 100th, the 40000000 frame.
    std::vector<std::int64_t> values(99, 500000);
    values.push_back(40000000);
    add_frames(values);
    EXPECT_NEAR(double(frame_stats_percentile(STAGE_FRAME, 0.5)), 500000.0, 500000 * 0.002);
    EXPECT_NEAR(double(frame_stats_percentile(STAGE_FRAME, 0.99)), 500000.0, 500000 * 0.002);
    EXPECT_NEAR(double(frame_stats_percentile(STAGE_FRAME, 1.0)), 40000000.0, 40000000 * 0.002);
    // Leaves the statistics empty for the next test.
    frame_stats_start();
}

TEST(FrameStats, LongTimesAreKeptWithin0Point2PercentUpToDays)
{
    // Starts at 1024, just past the last exact bucket, and grows by about half each step (1024,
    // 1543, 2321, ...) up to 2^49 ns.
    for (std::int64_t v = 1024; v < (std::int64_t(1) << 49); v = v * 3 / 2 + 7) {
        frame_stats_start();
        add_frames({v});
        const double got = double(frame_stats_percentile(STAGE_RENDER, 0.5));
        EXPECT_NEAR(got, double(v), double(v) * 0.002) << v << " ns";
    }
    frame_stats_start();
    // 2^62 ns lies beyond the largest bucket, so the value must still come back larger than 2^49
    // rather than wrapping to a small one.
    add_frames({std::int64_t(1) << 62});  // beyond the table: the largest bucket
    EXPECT_GT(frame_stats_percentile(STAGE_RENDER, 0.5), std::int64_t(1) << 49);
    frame_stats_start();
}

TEST(FrameStats, TheTableNamesTheFramesAndEachStageAndIsEmptyBeforeAFrame)
{
    frame_stats_start();
    // Before any frame is added, nothing is written, not even a header.
    EXPECT_EQ(written(), "");

    add_frames({250000, 250000, 500000});
    // A -1 marks convert and flip as not run in this frame, so the header counts 4 frames while
    // those two rows hold only 3 values; both sets give 0.2500 and 0.5000 ms.
    frame_stats_add(std::array<std::int64_t, STAGE_COUNT>{250000, 250000, -1, -1, 250000});
    const std::string table = written();
    // rfind with position 0 tests that the table begins with this header.
    EXPECT_EQ(table.rfind("MORVAIN_STATS: 4 frames in ", 0), 0u) << table;
    EXPECT_NE(table.find("frames per second\n"), std::string::npos) << table;
    // The last frame was not shown: its convert and flip count nowhere.
    for (const char* row : {"key query        0.2500     0.5000\n", "render           0.2500     0.5000\n",
                            "convert          0.2500     0.5000\n", "flip or blit     0.2500     0.5000\n",
                            "whole frame      0.2500     0.5000\n"})
        EXPECT_NE(table.find(row), std::string::npos) << row << "in\n" << table;

    frame_stats_start();
    // With the only frame's convert and flip unrecorded, those stages have no values and their row
    // shows dashes.
    frame_stats_add(std::array<std::int64_t, STAGE_COUNT>{1000, 300000, -1, -1, 301000});
    EXPECT_NE(written().find("convert               -          -\n"), std::string::npos) << written();
    frame_stats_start();
}

}  // namespace
