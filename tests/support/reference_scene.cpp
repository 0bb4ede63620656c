/*
 * Builds the four per-row draw orders and draws one frame by brute force, from the scene's global
 * model arrays, row_end, sine and cosine tables and ordered lists. A row's points are the index
 * run ending at that row's row_end entry; an end of zero marks an empty row. Ordering sorts each
 * row through a grid of point indices, and rendering picks one list by angle and walks the rows
 * top to bottom.
 */
#include "tests/support/reference_scene.h"

#include <array>

#include "demo/scene/scene_model.h"

namespace {

// Point index per (x, z) cell, with -1 for an empty cell.
std::array<std::int32_t, MODEL_SIDE * MODEL_SIDE> grid;

void put(OrderedPoints& list, int position, int j)
{
    // Coordinates are stored centred on 256 so they fit int16 and rotate about the middle.
    list.zc[position] = std::int16_t(model_z[j] - 256);
    list.xc[position] = std::int16_t(model_x[j] - 256);
    list.color[position] = model_color[j];
}

}  // namespace

void reference_order(OrderedPoints& x_asc, OrderedPoints& z_desc, OrderedPoints& x_desc, OrderedPoints& z_asc)
{
    int start = 0, p1 = 0, p2 = 0;
    for (int y = 0; y < MODEL_SIDE; ++y) {
        const int end = row_end[y];
        if (end == 0)
            continue;
        grid.fill(-1);
        for (int j = start; j <= end; ++j)
            grid[512 * model_x[j] + model_z[j]] = j;
        // Scanning cells in index order visits x ascending, then z ascending within each x. Each
        // cell is cleared as it is read, which empties the grid for the second sweep.
        for (int cell = 0; cell < 512 * 512; ++cell) {
            if (grid[cell] != -1) {
                put(x_asc, p1++, grid[cell]);
                grid[cell] = -1;
            }
        }
        for (int j = start; j <= end; ++j)
            grid[512 * model_z[j] + model_x[j]] = j;
        for (int z = 511; z >= 0; --z) {
            for (int x = 0; x < 512; ++x) {
                if (grid[512 * z + x] != -1)
                    put(z_desc, p2++, grid[512 * z + x]);
            }
        }
        // Mirrors each row: with start 10 and end 12, position 10 takes the point at 12, and 12
        // takes the point at 10.
        for (int q = start; q <= end; ++q) {
            const int k = start + end - q;
            x_desc.zc[q] = x_asc.zc[k];
            x_desc.xc[q] = x_asc.xc[k];
            x_desc.color[q] = x_asc.color[k];
            z_asc.zc[q] = z_desc.zc[k];
            z_asc.xc[q] = z_desc.xc[k];
            z_asc.color[q] = z_desc.color[k];
        }
        start = end + 1;
    }
}

void reference_render(Pixel* pixels, int width, int height, int center_x, int top_y, int time_ms)
{
    // Converting to unsigned keeps negative times in range: 8192 divides 2^32, so -1 becomes 8191.
    const int a = int(std::uint32_t(time_ms) % 8192);
    const std::int32_t sine = sin_table[a];
    const std::int32_t cosine = cos_table[a];
    const OrderedPoints* list = &order_x_asc;
    // Each list covers 2048 steps; the rest, 7168 round through 1023, uses x ascending.
    if (a >= 1024 && a < 3072)
        list = &order_z_desc;
    else if (a >= 3072 && a < 5120)
        list = &order_x_desc;
    else if (a >= 5120 && a < 7168)
        list = &order_z_asc;

    int cursor = 0;
    for (int r = 0; r < 512; ++r) {
        const int end = row_end[r];
        if (end == 0)
            continue;
        const int y = top_y + r;
        // Rows off the canvas still advance cursor, so the next row starts at its own points.
        if (y >= 0 && y < height && cursor <= end) {
            for (int k = cursor; k <= end; ++k) {
                const std::int32_t p = list->zc[k] * cosine + list->xc[k] * sine;
                const int x = center_x + (p >> 16);
                // Each point fills two adjacent pixels, so x leaves room for the second. Later
                // points overwrite earlier ones, so list order decides what shows.
                if (x >= 0 && x < width - 1) {
                    pixels[y * width + x] = list->color[k];
                    pixels[y * width + x + 1] = list->color[k];
                }
            }
        }
        cursor = end + 1;
    }
}
