// Per-stage frame timing, for MORVAIN_STATS=1: each stage's times go into a fixed
// histogram (no allocation while frames run), and one short table is written at
// the end. Without the switch the frame loop never calls into this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

enum FrameStage : int {
    STAGE_KEY_QUERY,
    STAGE_RENDER,   // the clock read and scene_render
    STAGE_CONVERT,  // locking the surface, converting the canvas into it, unlocking
    STAGE_SHOW,     // Flip in full screen, Blt in a window
    STAGE_FRAME,    // the whole frame, from the key query to the end of the present
    STAGE_COUNT,
};

// 1 when the environment holds MORVAIN_STATS=1.
int frame_stats_requested();

// Monotonic nanoseconds.
std::int64_t frame_stats_now();

// Empties the histograms and notes the start of the run.
void frame_stats_start();
// One frame's stage times in nanoseconds, indexed by FrameStage; a negative time
// marks a stage the frame did not reach (a present that showed nothing).
void frame_stats_add(std::span<const std::int64_t, STAGE_COUNT> ns);
// The time at or below which a share of a stage's frames fell (nearest rank;
// share 0.5 is the median), in nanoseconds to within 0.2 %; 0 while the stage
// has no time recorded.
std::int64_t frame_stats_percentile(FrameStage stage, double share);
// The frame count, frames per second since frame_stats_start, and for each stage
// its median and 99th-percentile milliseconds ("-" for a stage never reached);
// nothing before the first frame.
void frame_stats_write(std::FILE* out);
