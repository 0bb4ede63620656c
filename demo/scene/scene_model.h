// The model arrays and the stages of scene_prepare that fill and check them,
// for the tools, tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "demo/scene/scene.h"

extern std::array<std::int32_t, MODEL_POINTS> model_x;
extern std::array<std::int32_t, MODEL_POINTS> model_y;
extern std::array<std::int32_t, MODEL_POINTS> model_z;
extern std::array<std::uint32_t, MODEL_POINTS> model_color;  // brightness, then lit colour

// Reads the four model files of dir into the model arrays; a missing or short
// file ends the process with one line and status 1.
void scene_read_model(const char* dir);
// The same without ending the process: 1, or 0 with that line (no newline) in message.
int scene_try_read_model(const char* dir, std::span<char> message);

// 1 when the model arrays meet the file rules; otherwise 0, with one line
// (no newline) naming the file, the point and the rule in message.
int scene_check_model(const char* dir, std::span<char> message);
// The same for any arrays of MODEL_POINTS coordinates (the tools check a model
// before writing it), under the file names of dir: each coordinate 0 to 511, then
// y non-decreasing, then one point per cell in each run the renderer draws.
int scene_check_points(const char* dir, std::span<const std::int32_t> x, std::span<const std::int32_t> y,
                       std::span<const std::int32_t> z, std::span<char> message);

// Replaces each brightness by the lit colour from a 512 x 512 texture, through
// the widest lighting variant within cpu_level() (scene_variants.h).
void scene_light(const Pixel* texture);

// Entry r of ends: the last position of a point with y = r, 0 for none (ys in
// range and in order). The one definition of row_end's contents.
void scene_row_ends(std::span<const std::int32_t> y, std::array<std::int32_t, MODEL_SIDE>& ends);

// Fills row_end from model_y.
void scene_find_rows();

// Fills the four lists from the lit model and row_end.
void scene_order();

// The lit colour of a point: the three texels' channel averages scaled by the
// brightness, with the masks that make values above 256 spill as they do.
constexpr std::uint32_t scene_lit_color(Pixel t1, Pixel t2, Pixel t3, std::uint32_t brightness)
{
    const std::uint32_t r = ((t1 >> 16 & 0xFF) + (t2 >> 16 & 0xFF) + (t3 >> 16 & 0xFF)) / 3;
    const std::uint32_t g = ((t1 >> 8 & 0xFF) + (t2 >> 8 & 0xFF) + (t3 >> 8 & 0xFF)) / 3;
    const std::uint32_t b = ((t1 & 0xFF) + (t2 & 0xFF) + (t3 & 0xFF)) / 3;
    return ((r * 65536u * brightness & 0xFF000000u) | (g * 256u * brightness & 0x00FF0000u) |
            (b * brightness)) >> 8;
}
