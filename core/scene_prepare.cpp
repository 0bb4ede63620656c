// Model files, lighting and the four per-row orders. The lists' meaning and
// their walk are the renderer's (core/scene_render.cpp); slots and JPEG are image/'s.
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "core/scene.h"
#include "core/scene_stages.h"
#include "image/jpeg.h"
#include "image/slots.h"

// Filled by scene_read_model from four files, one 4-byte value per point; scene_light then
// overwrites model_color in place with the lit colour.
std::array<std::int32_t, MODEL_POINTS> model_x;
std::array<std::int32_t, MODEL_POINTS> model_y;
std::array<std::int32_t, MODEL_POINTS> model_z;
std::array<std::uint32_t, MODEL_POINTS> model_color;

// For each y, the index of the last point in that row, rebuilt by scene_light; a row with no
// points keeps 0, the same value as a row whose only point is point 0, and for_each_run skips
// both.
std::array<std::int32_t, MODEL_SIDE> row_end;
// Each list holds every point, grouped into the same per-row runs of positions: x_asc sorts a row
// by x and then z, z_desc by descending z and then ascending x, and the two desc/asc partners
// below are those runs reversed.
OrderedPoints order_x_asc;
OrderedPoints order_z_desc;
OrderedPoints order_x_desc;
OrderedPoints order_z_asc;

namespace {

constexpr int TEXTURE_SLOT = 1;
constexpr int CELLS = MODEL_SIDE * MODEL_SIDE;
// 512 * 512 cells make 4,096 words of 64 bits each.
constexpr int CELL_WORDS = CELLS / 64;

// Point index per cell, scratch of the ordering and of the model check.
std::array<std::int32_t, CELLS> order_grid;
// Which cells of the current row hold a point, by x then z and by z then x:
// the ordering visits set bits instead of all 262,144 cells.
std::array<std::uint64_t, CELL_WORDS> cells_xz;
// Both bitmaps are empty between rows, because drain_words clears every word it visits.
std::array<std::uint64_t, CELL_WORDS> cells_zx;
// Row stamp per cell for the model check, so the grid needs no clearing per row.
std::array<std::uint32_t, CELLS> cell_stamp;

struct ModelFile {
    const char* name;
    std::int32_t* values;
};

// A path longer than the buffer is cut short by snprintf.
void model_path(char (&path)[4096], const char* dir, const char* name)
{
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
}

// Calls visit(start, end) for each run of list positions, as row_end groups them:
// a row whose last point is point 0 reads as empty and joins the next row.
template <typename Visit>
void for_each_run(const std::array<std::int32_t, MODEL_SIDE>& ends, Visit visit)
{
    // Example: ends {2, 0, 5} visits (0, 0, 2), skips row 1, then visits (2, 3, 5); end is
    // inclusive.
    int start = 0;
    for (int y = 0; y < MODEL_SIDE; ++y) {
        const int end = ends[y];
        if (end == 0)
            continue;
        visit(y, start, end);
        start = end + 1;
    }
}

void put(OrderedPoints& list, int position, int point)
{
    // Shifts 0 to 511 down to -256 to 255, so each coordinate fits in 16 bits.
    list.zc[position] = std::int16_t(model_z[point] - 256);
    list.xc[position] = std::int16_t(model_x[point] - 256);
    list.color[position] = model_color[point];
}

void copy_reversed(OrderedPoints& to, const OrderedPoints& from, int start, int end)
{
    for (int q = start; q <= end; ++q) {
        // k mirrors q inside the run: with start 3 and end 5, position 3 takes 5 and position 5
        // takes 3.
        const int k = start + end - q;
        to.zc[q] = from.zc[k];
        to.xc[q] = from.xc[k];
        to.color[q] = from.color[k];
    }
}

// Visits the set bits of words [first, last) in ascending order, clearing them.
template <typename Visit>
void drain_words(std::uint64_t* words, int first, int last, Visit visit)
{
    for (int w = first; w < last; ++w) {
        std::uint64_t bits = words[w];
        if (!bits)
            continue;
        words[w] = 0;
        do {
            // countr_zero gives the lowest set bit and bits &= bits - 1 clears it, so cells come
            // out in ascending index order.
            visit(w * 64 + std::countr_zero(bits));
            bits &= bits - 1;
        } while (bits);
    }
}

}  // namespace

// Checks the values scene_read_model already loaded and uses the paths only in messages; returns 1
// when the model passes, or 0 after writing the first problem it finds into message.
int scene_check_model(const char* dir, std::span<char> message)
{
    char sx[4096], sy[4096], sz[4096];
    model_path(sx, dir, "sx.jrc");
    model_path(sy, dir, "sy.jrc");
    model_path(sz, dir, "sz.jrc");

    const struct {
        const char* path;
        char axis;
        const std::array<std::int32_t, MODEL_POINTS>& values;
    } coordinates[] = {{sx, 'x', model_x}, {sy, 'y', model_y}, {sz, 'z', model_z}};
    for (const auto& c : coordinates) {
        for (int i = 0; i < MODEL_POINTS; ++i) {
            // The unsigned cast turns a negative value into a huge one, so one comparison rejects
            // both ends of the range.
            if (std::uint32_t(c.values[i]) >= MODEL_SIDE) {
                std::snprintf(message.data(), message.size(), "%s: point %d has %c %d, outside 0 to 511",
                              c.path, i, c.axis, c.values[i]);
                return 0;
            }
        }
    }

    // A local copy of row_end, because scene_light, which builds the real one, has not run yet.
    std::array<std::int32_t, MODEL_SIDE> ends{};
    for (int i = 0; i < MODEL_POINTS; ++i) {
        if (i > 0 && model_y[i] < model_y[i - 1]) {
            std::snprintf(message.data(), message.size(),
                          "%s: point %d has y %d after y %d; points must come in order of non-decreasing y", sy, i,
                          model_y[i], model_y[i - 1]);
            return 0;
        }
        ends[model_y[i]] = i;
    }

    int problem = 0;
    std::uint32_t stamp = 0;
    // Clears stamps left by an earlier call; the first row then uses stamp 1.
    cell_stamp.fill(0);
    for_each_run(ends, [&](int y, int start, int end) {
        ++stamp;
        for (int j = start; j <= end && !problem; ++j) {
            const int cell = model_x[j] * MODEL_SIDE + model_z[j];
            if (cell_stamp[cell] != stamp) {
                cell_stamp[cell] = stamp;
                order_grid[cell] = j;
                continue;
            }
            const int first = order_grid[cell];
            // Only point 0 can come from another row: its row ends at 0, so for_each_run adds it
            // to the next run.
            if (model_y[first] != y)
                std::snprintf(message.data(), message.size(),
                              "%s, %s: point %d, alone in the lowest row %d, is drawn with row %d, where point %d "
                              "takes its cell x %d, z %d; a row holds one point per cell",
                              sx, sz, first, model_y[first], y, j, model_x[j], model_z[j]);
            else
                std::snprintf(message.data(), message.size(),
                              "%s, %s: points %d and %d share the cell x %d, z %d of row %d; a row holds one point "
                              "per cell",
                              sx, sz, first, j, model_x[j], model_z[j], y);
            problem = 1;
        }
    });
    return problem ? 0 : 1;
}

// Exits with status 1 when a file is missing or too short; values past MODEL_POINTS are ignored,
// and values are read raw in the host's byte order.
void scene_read_model(const char* dir)
{
    const ModelFile files[] = {
        {"sx.jrc", model_x.data()},
        {"sy.jrc", model_y.data()},
        {"sz.jrc", model_z.data()},
        {"sc.jrc", reinterpret_cast<std::int32_t*>(model_color.data())},
    };
    for (const ModelFile& file : files) {
        char path[4096];
        model_path(path, dir, file.name);
        std::FILE* stream = std::fopen(path, "rb");
        if (!stream) {
            std::fprintf(stderr, "can't open \"%s\" for reading\n", path);
            std::exit(1);
        }
        const std::size_t count = std::fread(file.values, 4, MODEL_POINTS, stream);
        std::fclose(stream);
        if (count < std::size_t(MODEL_POINTS)) {
            std::fprintf(stderr, "\"%s\" holds %zu values; the model needs %d\n", path, count, MODEL_POINTS);
            std::exit(1);
        }
    }

}

// Samples the texture at three projections, (x, y), (x, z) and (z, y), each as row * 512 + column,
// and needs every coordinate to be 0 to 511 and the texture to be 512 x 512.
void scene_light(const Pixel* texture)
{
    row_end.fill(0);
    for (int i = 0; i < MODEL_POINTS; ++i) {
        const int x = model_x[i];
        const int y = model_y[i];
        const int z = model_z[i];
        model_color[i] = scene_lit_colour(texture[y * MODEL_SIDE + x], texture[z * MODEL_SIDE + x],
                                          texture[y * MODEL_SIDE + z], model_color[i]);
        row_end[y] = i;
    }
}

// The model check allows one point per cell, so order_grid holds that point for each of a row's
// cells; the x and z bounds keep the drain off words that cannot hold any bits.
void scene_order()
{
    // 512 / 64 = 8 words for each x (or z) line of cells.
    constexpr int ROW_WORDS = MODEL_SIDE / 64;  // words per x (or per z) of a cell bitmap
    for_each_run(row_end, [](int, int start, int end) {
        int x_min = MODEL_SIDE, x_max = 0, z_min = MODEL_SIDE, z_max = 0;
        for (int j = start; j <= end; ++j) {
            const int x = model_x[j];
            const int z = model_z[j];
            const int xz = x * MODEL_SIDE + z;
            const int zx = z * MODEL_SIDE + x;
            order_grid[xz] = j;
            cells_xz[xz / 64] |= std::uint64_t(1) << (xz % 64);
            cells_zx[zx / 64] |= std::uint64_t(1) << (zx % 64);
            x_min = std::min(x_min, x);
            x_max = std::max(x_max, x);
            z_min = std::min(z_min, z);
            z_max = std::max(z_max, z);
        }

        int p = start;
        // Words x_min * 8 up to (x_max + 1) * 8 cover every cell whose x lies between x_min and
        // x_max.
        drain_words(cells_xz.data(), x_min * ROW_WORDS, (x_max + 1) * ROW_WORDS,
                    [&](int xz) { put(order_x_asc, p++, order_grid[xz]); });
        p = start;
        for (int z = z_max; z >= z_min; --z)
            drain_words(cells_zx.data(), z * ROW_WORDS, (z + 1) * ROW_WORDS, [&](int zx) {
                // Turns z * 512 + x back into x * 512 + z, the index order_grid is keyed by.
                put(order_z_desc, p++, order_grid[(zx % MODEL_SIDE) * MODEL_SIDE + zx / MODEL_SIDE]);
            });

        copy_reversed(order_x_desc, order_x_asc, start, end);
        copy_reversed(order_z_asc, order_z_desc, start, end);
    });
}

// The order matters: the coordinates must pass the check before they index the texture, and
// lighting builds row_end before scene_order reads it; any failure exits with status 1.
void scene_prepare_in(const char* dir)
{
    scene_read_model(dir);
    char message[1024];
    if (!scene_check_model(dir, message)) {
        std::fprintf(stderr, "%s\n", message);
        std::exit(1);
    }

    char path[4096];
    model_path(path, dir, "txt3.jpg");
    slot_load_jpeg(path, TEXTURE_SLOT);
    const ImageSlot& texture = image_slots[TEXTURE_SLOT];
    if (texture.width != MODEL_SIDE || texture.height != MODEL_SIDE) {
        std::fprintf(stderr, "\"%s\" is %d x %d pixels; the texture must be 512 x 512\n", path, texture.width,
                     texture.height);
        std::exit(1);
    }

    scene_light(texture.pixels);
    scene_order();
    slot_free(TEXTURE_SLOT);
}

void scene_prepare()
{
    // A relative path, so it is resolved against the process's working folder.
    scene_prepare_in("images");
}
