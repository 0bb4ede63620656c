// The prepared point cloud: written once at start-up by scene_prepare, read by
// scene_render every frame, turned through the framework's rotation tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "image/pixel.h"
#include "runtime/trig.h"

inline constexpr int MODEL_POINTS = 591748;
inline constexpr int MODEL_SIDE = 512;       // x, y and z run from 0 to 511
inline constexpr int TURN_STEPS = 8192;      // angle indices per turn, one per millisecond

// One painter's order of every model row: list position k holds one point.
struct OrderedPoints {
    std::array<std::int16_t, MODEL_POINTS> zc;  // z - 256
    std::array<std::int16_t, MODEL_POINTS> xc;  // x - 256
    std::array<Pixel, MODEL_POINTS> color;      // lit colour, alpha 0
};

// Entry y: the last list position of model row y's run; 0 marks an empty row.
extern std::array<std::int32_t, MODEL_SIDE> row_end;
extern OrderedPoints order_x_asc;   // x ascending, then z ascending
extern OrderedPoints order_z_desc;  // z descending, then x ascending
extern OrderedPoints order_x_desc;  // order_x_asc's rows reversed
extern OrderedPoints order_z_asc;   // order_z_desc's rows reversed

// Reads the model and the texture from dir ("<dir>/sx.jrc" etc.), lights and
// orders the points. A file that is
// missing, short or breaks the model's rules ends the process with one line on
// stderr and status 1.
void scene_prepare(const char* dir);
// The same without ending the process: 1 when the lists are ready; otherwise 0,
// with the line scene_prepare would write (no newline) in message and the
// texture slot empty. The model arrays and lists are then left half-written.
int scene_try_prepare(const char* dir, std::span<char> message);

// Draws the cloud turned by time_ms (one angle index per millisecond) into the
// slot, model row 0 on canvas row top_y and the turning axis on column center_x.
void scene_render(int slot, int center_x, int top_y, int time_ms);

// The angle index of a time: its low 13 bits, so a clock past 2^31 ms (negative
// as an int) goes on turning smoothly.
constexpr int scene_angle_index(int time_ms)
{
    return int(std::uint32_t(time_ms) & (TURN_STEPS - 1));
}
