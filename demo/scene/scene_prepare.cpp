// Model files, lighting and the four per-row orders. The lists' meaning and
// their walk are the renderer's (scene_render.cpp); slots and JPEG are image/'s.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/simd.h"
#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "demo/scene/scene_variants.h"
#include "image/files.h"
#include "image/jpeg.h"
#include "image/slots.h"

std::array<std::int32_t, MODEL_POINTS> model_x;
std::array<std::int32_t, MODEL_POINTS> model_y;
std::array<std::int32_t, MODEL_POINTS> model_z;
std::array<std::uint32_t, MODEL_POINTS> model_color;

std::array<std::int32_t, MODEL_SIDE> row_end;
OrderedPoints order_x_asc;
OrderedPoints order_z_desc;
OrderedPoints order_x_desc;
OrderedPoints order_z_asc;

namespace {

constexpr int TEXTURE_SLOT = 1;
constexpr int CELLS = MODEL_SIDE * MODEL_SIDE;

// The model check's cells of one run, a bit each.
std::array<std::uint64_t, CELLS / 64> run_cells;
// The ordering's scratch: a run's packed points as read and after each pass of
// its sorts. A run holds at most one point per cell.
std::array<std::uint64_t, 3 * CELLS> run_sorted;

struct ModelFile {
    const char* name;
    std::int32_t* values;
};

// Room for any line of the preparation's: two paths in dir and the words around them.
std::vector<char> message_room(const char* dir)
{
    return std::vector<char>(2 * std::strlen(dir) + 512);
}

[[noreturn]] void exit_with(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}

// As long as it needs to be: a path cut to a buffer would name another file.
std::string model_path(const char* dir, const char* name)
{
    return std::string(dir) + "/" + name;
}

// Calls visit(y, start, end) for each run of list positions, as row_end groups
// them (y: the row that ends the run):
// a row whose last point is point 0 reads as empty and joins the next row.
template <typename Visit>
void for_each_run(const std::array<std::int32_t, MODEL_SIDE>& ends, Visit visit)
{
    int start = 0;
    for (int y = 0; y < MODEL_SIDE; ++y) {
        const int end = ends[y];
        if (end == 0)
            continue;
        visit(y, start, end);
        start = end + 1;
    }
}

// How often, over a run's n points, the cell x * 512 + z does not grow.
// Branch-free, so that it vectorises. 0: the run comes in x-then-z order, which
// also means no two of its points share a cell.
std::uint32_t cell_descents(const std::int32_t* x, const std::int32_t* z, int n)
{
    std::uint32_t descents = 0;
    for (int i = 1; i < n; ++i)
        descents += x[i] * MODEL_SIDE + z[i] <= x[i - 1] * MODEL_SIDE + z[i - 1];
    return descents;
}

// A point as its list fields: zc in bits 0-15, xc in 16-31, the colour above.
std::uint64_t pack(int x, int z, std::uint32_t color)
{
    return std::uint64_t(std::uint16_t(z - 256)) | std::uint64_t(std::uint16_t(x - 256)) << 16 |
           std::uint64_t(color) << 32;
}

int packed_z(std::uint64_t point)
{
    return (int(point & 0xFFFF) + 256) & (MODEL_SIDE - 1);
}

int packed_x(std::uint64_t point)
{
    return (int(point >> 16 & 0xFFFF) + 256) & (MODEL_SIDE - 1);
}

// One stable pass of a counting sort: each point goes to the next free place of
// its key, so points of one key keep their order.
template <typename Key>
void scatter(const std::uint64_t* points, int n, std::uint64_t* out, std::array<std::uint32_t, MODEL_SIDE>& next,
             Key key)
{
    for (int i = 0; i < n; ++i)
        out[next[key(points[i])]++] = points[i];
}

// Writes a run's points, in the given order, into a list and reversed into its
// mirror: point q's fields are zc(q), xc(q) and color(q). Plain loops, one
// field at a time, so that they vectorise.
template <typename Zc, typename Xc, typename Color>
void write_run(OrderedPoints& list, OrderedPoints& mirror, int start, int end, Zc zc_of, Xc xc_of, Color color_of)
{
    const int n = end - start + 1;
    std::int16_t* const zc = &list.zc[start];
    std::int16_t* const xc = &list.xc[start];
    Pixel* const color = &list.color[start];
    for (int q = 0; q < n; ++q)
        zc[q] = zc_of(q);
    for (int q = 0; q < n; ++q)
        xc[q] = xc_of(q);
    for (int q = 0; q < n; ++q)
        color[q] = color_of(q);
    std::reverse_copy(zc, zc + n, &mirror.zc[start]);
    std::reverse_copy(xc, xc + n, &mirror.xc[start]);
    std::reverse_copy(color, color + n, &mirror.color[start]);
}

void write_packed_run(OrderedPoints& list, OrderedPoints& mirror, int start, int end, const std::uint64_t* points)
{
    write_run(
        list, mirror, start, end, [=](int q) { return std::int16_t(points[q]); },
        [=](int q) { return std::int16_t(points[q] >> 16); }, [=](int q) { return Pixel(points[q] >> 32); });
}

// Orders a run that comes in x-then-z order (as models are usually written):
// the x lists come straight from the model's arrays, and one counting pass by
// descending z, packing as it goes, gives the z lists. Neighbours share a z only
// where the column changes, so one set of counters does.
void order_sorted_run(int start, int end)
{
    const int n = end - start + 1;
    const std::int32_t* const x = &model_x[start];
    const std::int32_t* const z = &model_z[start];
    const std::uint32_t* const color = &model_color[start];
    std::uint64_t* const z_then_x = run_sorted.data();

    std::array<std::uint32_t, MODEL_SIDE> next{};
    for (int i = 0; i < n; ++i)
        ++next[z[i]];
    std::uint32_t rest = std::uint32_t(n);
    for (int v = 0; v < MODEL_SIDE; ++v) {
        rest -= next[v];
        next[v] = rest;  // points with a greater z come first
    }
    write_run(
        order_x_asc, order_x_desc, start, end, [=](int q) { return std::int16_t(z[q] - 256); },
        [=](int q) { return std::int16_t(x[q] - 256); }, [=](int q) { return Pixel(color[q]); });
    for (int i = 0; i < n; ++i)
        z_then_x[next[z[i]]++] = pack(x[i], z[i], color[i]);
    write_packed_run(order_z_desc, order_z_asc, start, end, z_then_x);
}

// Orders one run into the four lists by counting sorts, stable passes by one
// key each: z then x gives x ascending with z ascending among equal x; a pass
// by descending z over that gives z descending with x ascending. With one point
// per cell the orders are total: the same lists as sweeping the grid, without
// visiting empty cells.
void order_run(int start, int end)
{
    const int n = end - start + 1;
    const std::int32_t* const x = &model_x[start];
    const std::int32_t* const z = &model_z[start];
    const std::uint32_t* const color = &model_color[start];
    if (cell_descents(x, z, n) == 0) {
        order_sorted_run(start, end);
        return;
    }
    std::uint64_t* const x_then_z = run_sorted.data();
    std::uint64_t* const z_then_x = run_sorted.data() + n;

    // Two sets of counters, for even and odd points: neighbours of one key
    // would chain each count through memory.
    std::array<std::array<std::uint32_t, MODEL_SIDE>, 2> count_z{};
    std::array<std::array<std::uint32_t, MODEL_SIDE>, 2> count_x{};
    for (int i = 0; i < n; ++i) {
        ++count_z[i & 1][z[i]];
        ++count_x[i & 1][x[i]];
    }
    std::array<std::uint32_t, MODEL_SIDE> next_z, next_z_desc, next_x;
    std::uint32_t z_sum = 0, z_rest = std::uint32_t(n), x_sum = 0;
    for (int v = 0; v < MODEL_SIDE; ++v) {
        next_z[v] = z_sum;
        z_sum += count_z[0][v] + count_z[1][v];
        z_rest -= count_z[0][v] + count_z[1][v];
        next_z_desc[v] = z_rest;  // points with a greater z come first
        next_x[v] = x_sum;
        x_sum += count_x[0][v] + count_x[1][v];
    }

    std::uint64_t* const points = run_sorted.data() + 2 * n;
    for (int i = 0; i < n; ++i)
        points[i] = pack(x[i], z[i], color[i]);
    scatter(points, n, z_then_x, next_z, packed_z);
    scatter(z_then_x, n, x_then_z, next_x, packed_x);
    write_packed_run(order_x_asc, order_x_desc, start, end, x_then_z);
    scatter(x_then_z, n, z_then_x, next_z_desc, packed_z);
    write_packed_run(order_z_desc, order_z_asc, start, end, z_then_x);
}

}  // namespace

namespace {

using Values = std::span<const std::int32_t>;

// Every coordinate from 0 to 511. Branch-free scans first (they vectorise); only a
// model that fails one looks for its first offender.
int check_ranges(const char* dir, Values x, Values y, Values z, std::span<char> message)
{
    const struct {
        const char* file;
        char axis;
        Values values;
    } coordinates[] = {{"sx.jrc", 'x', x}, {"sy.jrc", 'y', y}, {"sz.jrc", 'z', z}};
    for (const auto& c : coordinates) {
        std::uint32_t outside = 0;
        for (std::int32_t v : c.values)
            outside |= std::uint32_t(v) >= MODEL_SIDE;
        if (!outside)
            continue;
        const int i = int(std::find_if(c.values.begin(), c.values.end(),
                                       [](std::int32_t v) { return std::uint32_t(v) >= MODEL_SIDE; }) -
                          c.values.begin());
        std::snprintf(message.data(), message.size(), "%s: point %d has %c %d, outside 0 to 511",
                      model_path(dir, c.file).c_str(), i, c.axis, c.values[i]);
        return 0;
    }
    return 1;
}

// Points in order of non-decreasing y.
int check_row_order(const char* dir, Values y, std::span<char> message)
{
    std::uint32_t unordered = 0;
    for (std::size_t i = 1; i < y.size(); ++i)
        unordered |= y[i] < y[i - 1];
    if (!unordered)
        return 1;
    const int i = int(std::is_sorted_until(y.begin(), y.end()) - y.begin());
    std::snprintf(message.data(), message.size(),
                  "%s: point %d has y %d after y %d; points must come in order of non-decreasing y",
                  model_path(dir, "sy.jrc").c_str(), i, y[i], y[i - 1]);
    return 0;
}

// The check's pass over the points goes a block at a time; a block is marked when
// two neighbours of one run in it break x-then-z order.
constexpr int SCAN_BLOCK = 64;
std::array<std::uint8_t, (MODEL_POINTS + SCAN_BLOCK - 1) / SCAN_BLOCK> block_descends;

// One branch-free pass over the three arrays (it vectorises): 1 when every
// coordinate is in range and the rows come in order; the blocks whose runs break
// x-then-z order are marked on the way. Point 1 always shares a run with point 0:
// alone in its row, point 0 joins the next.
int scan_points(Values x, Values y, Values z)
{
    const std::size_t n = x.size();
    std::uint32_t outside = 0, unordered = 0;
    for (std::size_t first = 0; first < n; first += SCAN_BLOCK) {
        const std::size_t last = std::min(n, first + SCAN_BLOCK);
        std::uint32_t descents = 0;
        for (std::size_t i = first; i < last; ++i)
            outside |= (std::uint32_t(x[i]) | std::uint32_t(y[i]) | std::uint32_t(z[i])) >= MODEL_SIDE;
        // Cells as unsigned: meaningless but harmless outside the range, which refuses the model anyway.
        for (std::size_t i = std::max<std::size_t>(first, 1); i < last; ++i) {
            const std::uint32_t cell = std::uint32_t(x[i]) * MODEL_SIDE + std::uint32_t(z[i]);
            const std::uint32_t before = std::uint32_t(x[i - 1]) * MODEL_SIDE + std::uint32_t(z[i - 1]);
            unordered |= std::uint32_t(y[i] < y[i - 1]);
            descents |= std::uint32_t(y[i] == y[i - 1]) & std::uint32_t(cell <= before);
        }
        if (first == 0 && n > 1)
            descents |= std::uint32_t(x[1]) * MODEL_SIDE + std::uint32_t(z[1]) <=
                        std::uint32_t(x[0]) * MODEL_SIDE + std::uint32_t(z[0]);
        block_descends[first / SCAN_BLOCK] = std::uint8_t(descents);
    }
    return !outside && !unordered;
}

// Whether the run of list positions start to end may break x-then-z order: a pair
// of neighbours belongs to the block of its second point.
bool run_may_descend(int start, int end)
{
    for (int b = (start + 1) / SCAN_BLOCK; b <= end / SCAN_BLOCK; ++b)
        if (block_descends[b])
            return true;
    return false;
}

// One point per cell in each run of list positions, as the renderer draws them
// (coordinates in range, rows in order, blocks marked by scan_points). One bit per
// cell, set while a run is checked and cleared after it; a run in x-then-z order
// (the usual) needs no bits.
int check_cells(const char* dir, Values x, Values y, Values z, std::span<char> message)
{
    std::array<std::int32_t, MODEL_SIDE> ends;
    scene_row_ends(y, ends);
    int problem = 0;
    for_each_run(ends, [&](int row, int start, int end) {
        if (problem || !run_may_descend(start, end))
            return;
        int j = start;
        for (; j <= end; ++j) {
            const int cell = x[j] * MODEL_SIDE + z[j];
            const std::uint64_t bit = std::uint64_t(1) << (cell % 64);
            if (run_cells[cell / 64] & bit) {
                problem = 1;
                break;
            }
            run_cells[cell / 64] |= bit;
        }
        for (int k = start; k <= std::min(j, end); ++k)
            run_cells[(x[k] * MODEL_SIDE + z[k]) / 64] = 0;
        if (!problem)
            return;

        int first = start;
        while (x[first] != x[j] || z[first] != z[j])
            ++first;
        const std::string x_path = model_path(dir, "sx.jrc");
        const std::string z_path = model_path(dir, "sz.jrc");
        const char* const sx = x_path.c_str();
        const char* const sz = z_path.c_str();
        if (y[first] != row)
            std::snprintf(message.data(), message.size(),
                          "%s, %s: point %d, alone in the lowest row %d, is drawn with row %d, where point %d "
                          "takes its cell x %d, z %d; a row holds one point per cell",
                          sx, sz, first, y[first], row, j, x[j], z[j]);
        else
            std::snprintf(message.data(), message.size(),
                          "%s, %s: points %d and %d share the cell x %d, z %d of row %d; a row holds one point "
                          "per cell",
                          sx, sz, first, j, x[j], z[j], row);
    });
    return problem ? 0 : 1;
}

}  // namespace

void scene_row_ends(std::span<const std::int32_t> y, std::array<std::int32_t, MODEL_SIDE>& ends)
{
    ends.fill(0);
    std::size_t i = 0;
    // A block of points of one row (the usual) sets that row's end once.
    constexpr std::size_t BLOCK = 16;
    for (; i + BLOCK <= y.size(); i += BLOCK) {
        std::uint32_t differs = 0;
        for (std::size_t k = 1; k < BLOCK; ++k)
            differs |= std::uint32_t(y[i + k] ^ y[i]);
        if (!differs) {
            ends[y[i]] = std::int32_t(i + BLOCK - 1);
            continue;
        }
        for (std::size_t k = 0; k < BLOCK; ++k)
            ends[y[i + k]] = std::int32_t(i + k);
    }
    for (; i < y.size(); ++i)
        ends[y[i]] = std::int32_t(i);
}

int scene_check_points(const char* dir, std::span<const std::int32_t> x, std::span<const std::int32_t> y,
                       std::span<const std::int32_t> z, std::span<char> message)
{
    if (x.size() != std::size_t(MODEL_POINTS) || y.size() != x.size() || z.size() != x.size()) {
        std::snprintf(message.data(), message.size(), "%s: the model has %zu, %zu and %zu values; it needs %d", dir,
                      x.size(), y.size(), z.size(), MODEL_POINTS);
        return 0;
    }
    // A model the scan refuses is looked at rule by rule, to name the first offender.
    if (!scan_points(x, y, z) && !(check_ranges(dir, x, y, z, message) && check_row_order(dir, y, message)))
        return 0;
    return check_cells(dir, x, y, z, message);
}

int scene_check_model(const char* dir, std::span<char> message)
{
    return scene_check_points(dir, model_x, model_y, model_z, message);
}

int scene_try_read_model(const char* dir, std::span<char> message)
{
    const ModelFile files[] = {
        {"sx.jrc", model_x.data()},
        {"sy.jrc", model_y.data()},
        {"sz.jrc", model_z.data()},
        {"sc.jrc", reinterpret_cast<std::int32_t*>(model_color.data())},
    };
    for (const ModelFile& file : files) {
        const std::string path = model_path(dir, file.name);
        std::FILE* stream = file_try_open(path.c_str(), message);
        if (!stream)
            return 0;
        // Unbuffered: the whole file comes in one read, straight into the array.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        const std::size_t count = std::fread(file.values, 4, MODEL_POINTS, stream);
        const bool failed = std::ferror(stream) != 0;
        const int error = errno;
        std::fclose(stream);
        if (failed) {
            std::snprintf(message.data(), message.size(), "can't read \"%s\": %s", path.c_str(), std::strerror(error));
            return 0;
        }
        if (count < std::size_t(MODEL_POINTS)) {
            std::snprintf(message.data(), message.size(), "\"%s\" holds %zu values; the model needs %d", path.c_str(),
                          count, MODEL_POINTS);
            return 0;
        }
    }
    return 1;
}

void scene_read_model(const char* dir)
{
    std::vector<char> message = message_room(dir);
    if (!scene_try_read_model(dir, message))
        exit_with(message.data());
}

void scene_light_scalar(const Pixel* texture)
{
    for (int i = 0; i < MODEL_POINTS; ++i) {
        const int x = model_x[i];
        const int y = model_y[i];
        const int z = model_z[i];
        model_color[i] = scene_lit_color(texture[y * MODEL_SIDE + x], texture[z * MODEL_SIDE + x],
                                          texture[y * MODEL_SIDE + z], model_color[i]);
    }
}

std::span<const SceneLightVariant> scene_light_variants()
{
    static const SceneLightVariant table[] = {
        {"scalar", scene_light_scalar, CpuLevel::scalar},
#if CPU_X86
        {"avx2", scene_light_avx2, CpuLevel::avx2},
#endif
    };
    return table;
}

void scene_light(const Pixel* texture)
{
    static const SceneLight light = cpu_pick(scene_light_variants());
    light(texture);
}

void scene_find_rows()
{
    scene_row_ends(model_y, row_end);
}

void scene_order()
{
    for_each_run(row_end, [](int, int start, int end) { order_run(start, end); });
}

int scene_try_prepare(const char* dir, std::span<char> message)
{
    slot_free(TEXTURE_SLOT);
    if (!scene_try_read_model(dir, message) || !scene_check_model(dir, message))
        return 0;

    // The size from the header first: a file declaring a huge image would
    // otherwise be decoded whole before being refused. The texture is the
    // program's own data: one whose data ends early is a damaged file, not a
    // picture with grey fill.
    const std::string path = model_path(dir, "txt3.jpg");
    const auto wrong_size = [&](int width, int height) {
        std::snprintf(message.data(), message.size(), "\"%s\" is %d x %d pixels; the texture must be 512 x 512",
                      path.c_str(), width, height);
        return 0;
    };
    int width = 0, height = 0;
    if (!jpeg_try_read_size(path.c_str(), width, height, message))
        return 0;
    if (width != MODEL_SIDE || height != MODEL_SIDE)
        return wrong_size(width, height);
    if (!slot_try_load_jpeg(path.c_str(), TEXTURE_SLOT, message, {MODEL_SIDE, MODEL_SIDE, true}))
        return 0;
    const ImageSlot& texture = image_slots[TEXTURE_SLOT];
    if (texture.width != MODEL_SIDE || texture.height != MODEL_SIDE) {  // the file changed since its header was read
        slot_free(TEXTURE_SLOT);
        return wrong_size(texture.width, texture.height);
    }

    scene_light(texture.pixels);
    scene_find_rows();
    scene_order();
    slot_free(TEXTURE_SLOT);
    return 1;
}

void scene_prepare(const char* dir)
{
    std::vector<char> message = message_room(dir);
    if (!scene_try_prepare(dir, message))
        exit_with(message.data());
}
