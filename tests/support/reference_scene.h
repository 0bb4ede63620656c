// Literal versions of the scene's loops, written as plainly as the rules read:
// the references for tests and the baselines for benchmarks.
#pragma once

#include <cstdint>

#include "demo/scene/scene.h"

// The ordering as three sweeps of the 512 x 512 grid per non-empty row, from
// model_x, model_z, model_color and row_end into the four given lists.
void reference_order(OrderedPoints& x_asc, OrderedPoints& z_desc, OrderedPoints& x_desc, OrderedPoints& z_asc);

// One frame into pixels (width x height), a point at a time, from the global lists.
void reference_render(Pixel* pixels, int width, int height, int center_x, int top_y, int time_ms);
