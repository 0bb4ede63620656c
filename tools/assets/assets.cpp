// morvain-assets: writes the demo's model files and texture, the same bytes on every
// run and every machine. The rules a model must meet are scene_check_model's; how the
// demo colours, orders and draws the points is the scene's (demo/scene/).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <new>
#include <span>
#include <string>

#include <jpeglib.h>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "image/slots.h"
#include "tools/common/whole_files.h"

namespace {

const char usage[] =
    "usage: morvain-assets [DIR]\n"
    "       morvain-assets --check [DIR]\n"
    "\n"
    "Writes the demo's model (sx.jrc, sy.jrc, sz.jrc, sc.jrc) and texture (txt3.jpg)\n"
    "into DIR (default: images), creating DIR when it is missing and replacing the\n"
    "files. Every run writes the same bytes. The set is written whole or not at all:\n"
    "a run that fails or is stopped leaves the old files, or a set without a texture.\n"
    "\n"
    "  --check      only check that DIR holds a whole set the demo accepts\n"
    "  -h, --help   this text\n"
    "\n"
    "Exit status: 0 when the files are written (or pass the check), 1 when they\n"
    "can't be (or don't), with one line on stderr; 2 for a bad command line.\n";

constexpr int SIDE = MODEL_SIDE;
constexpr int AXIS = 256;  // the demo turns the model about x = z = 256
// Model rows 21 to 500 fall on the 480 canvas rows; the vase keeps a small margin.
constexpr int TOP_ROW = 27;
constexpr int BOTTOM_ROW = 494;
constexpr int ROWS = BOTTOM_ROW - TOP_ROW + 1;
constexpr int BINS = 8192;  // angle steps of the outline tables, a fifth of a voxel apart at the belly
constexpr double TAU = 6.283185307179586;

[[noreturn]] void fail(const char* what, const char* path)
{
    const int error = errno;
    std::fprintf(stderr, "morvain-assets: %s \"%s\": %s\n", what, path, std::strerror(error));
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Arithmetic that gives the same bits everywhere. Only +, -, *, /, sqrt and floor
// decide bytes here: IEEE 754 rounds them exactly, while libm's sin or atan2 may
// differ in the last bit from one library to the next.

// sin(2 pi t), t in turns.
double turn_sin(double t)
{
    t -= std::floor(t);
    if (t > 0.5)
        t -= 1.0;
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
    const double x = t * TAU;
    const double x2 = x * x;
    return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110 * (1 - x2 / 156 *
                (1 - x2 / 210 * (1 - x2 / 272))))))));
}

// The angle of (a, b) from the a axis toward the b axis, in turns, 0 to 1.
double turn_angle(double a, double b)
{
    const double fa = std::fabs(a), fb = std::fabs(b);
    if (fa == 0 && fb == 0)
        return 0;
    const bool steep = fb > fa;
    double q = steep ? fa / fb : fb / fa;
    // Halve the angle twice, so that the arctangent's series converges fast.
    q = q / (1 + std::sqrt(1 + q * q));
    q = q / (1 + std::sqrt(1 + q * q));
    const double q2 = q * q;
    double series = 0;
    for (int k = 12; k >= 0; --k)
        series = 1.0 / (2 * k + 1) - q2 * series;
    const double octant = 4 * q * series / TAU;
    double t = steep ? 0.25 - octant : octant;
    if (a < 0)
        t = 0.5 - t;
    if (b < 0)
        t = 1 - t;
    return t >= 1 ? 0 : t;
}

double clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

double smoothstep(double e0, double e1, double v)
{
    const double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

double frac(double v)
{
    return v - std::floor(v);
}

// ---------------------------------------------------------------------------
// The shape: a turned vase with a fluted neck, a diamond-quilted belly and swirled
// gadroons below, parted by half-round beads. Every row is a star-shaped outline
// r < R(y, angle), and the carving cuts inward from a round body, so the silhouette
// of a row hardly changes as the vase turns: the demo never clears the canvas.

struct ProfilePoint {
    double u, r;  // height from 0 (top row) to 1 (bottom row); radius in voxels
};

constexpr ProfilePoint profile[] = {
    {-0.05, 150}, {0.000, 150}, {0.035, 140}, {0.090, 120}, {0.150, 110}, {0.200, 116}, {0.260, 152},
    {0.340, 198}, {0.450, 230}, {0.540, 238}, {0.640, 226}, {0.740, 188}, {0.820, 140}, {0.870, 108},
    {0.915, 100}, {0.955, 128}, {0.985, 172}, {1.000, 176}, {1.050, 176},
};

struct Bead {
    double u, half_height, proud;  // centre height, half height in rows, voxels beyond the body
};

constexpr Bead beads[] = {
    {0.016, 11, 9}, {0.205, 8, 7}, {0.665, 6, 5}, {0.872, 9, 8}, {0.988, 8, 7},
};

// The body's radius at height u: a Hermite spline through the profile.
double body_radius(double u)
{
    constexpr int n = int(std::size(profile));
    int i = 1;
    while (i < n - 3 && u > profile[i + 1].u)
        ++i;
    const ProfilePoint &p0 = profile[i - 1], &p1 = profile[i], &p2 = profile[i + 1], &p3 = profile[i + 2];
    const double h = p2.u - p1.u;
    const double m1 = (p2.r - p0.r) / (p2.u - p0.u) * h;
    const double m2 = (p3.r - p1.r) / (p3.u - p1.u) * h;
    const double t = std::clamp((u - p1.u) / h, 0.0, 1.0);
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p1.r + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * p2.r + (t3 - t2) * m2;
}

// How deep the carving cuts into the body at height u and angle a (turns), in voxels.
double carving(double u, double a)
{
    if (u > 0.04 && u < 0.19) {
        // 24 upright flutes with rounded ends; the gentle walls keep grazing views calm.
        const double e = (u - 0.115) / 0.075;
        const double ends = std::sqrt(std::max(0.0, 1 - e * e * e * e * e * e));
        const double p = (frac(24 * a) - 0.5) / 0.36;
        return p > -1 && p < 1 ? 7 * ends * (1 - p * p) : 0;
    }
    if (u > 0.27 && u < 0.655) {
        // Cushions between two families of helices crossing each other.
        const double fade = smoothstep(0.27, 0.30, u) * (1 - smoothstep(0.625, 0.655, u));
        const double k = 4.8 * (u - 0.27);
        const double cushion = turn_sin(0.5 * frac(16 * a + k)) * turn_sin(0.5 * frac(16 * a - k));
        return 11 * fade * (1 - std::sqrt(cushion));
    }
    if (u > 0.675 && u < 0.862) {
        // 20 round lobes, swirling three lobes' widths round from top to bottom.
        const double fade = smoothstep(0.675, 0.69, u) * (1 - smoothstep(0.845, 0.862, u));
        const double p = 2 * frac(20 * a + 3.0 * (u - 0.675) / 0.187) - 1;
        return 7 * fade * (1 - std::sqrt(1 - p * p));
    }
    return 0;
}

double bead_row(const Bead& b)
{
    return TOP_ROW - 0.5 + b.u * ROWS;
}

// The outline's radius in row y (continuous) at angle a, before scaling.
double outline(double y, double a)
{
    const double u = (y - TOP_ROW + 0.5) / ROWS;
    double r = body_radius(u) - carving(u, a);
    for (const Bead& b : beads) {
        const double dy = y - bead_row(b);
        if (std::fabs(dy) < b.half_height)
            r = std::max(r, body_radius(b.u) + b.proud - b.half_height +
                                std::sqrt(b.half_height * b.half_height - dy * dy));
    }
    return r;
}

// ---------------------------------------------------------------------------
// Voxels. A point of the model is a cell inside its row's outline with one of its
// eight neighbours in the row outside: a shell closed under 4-connection. Neighbours
// on its near side land at most two columns apart and each point covers two, so the
// far side never shows through at any angle.

struct Tables {
    std::vector<std::uint16_t> cell_bin;   // each cell's angle step about the axis
    std::vector<std::int32_t> cell_r2;     // each cell's squared distance from the axis
    std::vector<double> radius;            // the outline before scaling: ROWS + 2 rows of BINS
    std::vector<double> row_min, row_max;  // extremes of each row's outline
};

int cell_of(int x, int z)
{
    return x * SIDE + z;
}

// Index of model row y in the tables, which have a row more at either end for the
// slope there.
int table_row(int y)
{
    return y - TOP_ROW + 1;
}

Tables build_tables()
{
    Tables t;
    t.cell_bin.resize(SIDE * SIDE);
    t.cell_r2.resize(SIDE * SIDE);
    for (int x = 0; x < SIDE; ++x)
        for (int z = 0; z < SIDE; ++z) {
            const int dx = x - AXIS, dz = z - AXIS;
            t.cell_bin[cell_of(x, z)] = std::uint16_t(int(turn_angle(dx, dz) * BINS) & (BINS - 1));
            t.cell_r2[cell_of(x, z)] = dx * dx + dz * dz;
        }
    t.radius.resize(std::size_t(ROWS + 2) * BINS);
    t.row_min.assign(ROWS + 2, 1e9);
    t.row_max.assign(ROWS + 2, 0);
    for (int i = 0; i < ROWS + 2; ++i) {
        const double y = TOP_ROW - 1 + i;
        for (int b = 0; b < BINS; ++b) {
            const double r = outline(y, (b + 0.5) / BINS);
            t.radius[std::size_t(i) * BINS + b] = r;
            t.row_min[i] = std::min(t.row_min[i], r);
            t.row_max[i] = std::max(t.row_max[i], r);
        }
    }
    return t;
}

struct Shape {
    const Tables& t;
    double scale;

    bool inside(int y, int x, int z) const
    {
        if (y < TOP_ROW || y > BOTTOM_ROW || std::uint32_t(x) >= SIDE || std::uint32_t(z) >= SIDE)
            return false;
        const int cell = cell_of(x, z);
        const double r = scale * t.radius[std::size_t(table_row(y)) * BINS + t.cell_bin[cell]];
        return double(t.cell_r2[cell]) < r * r;
    }

    bool shell(int y, int x, int z) const
    {
        if (!inside(y, x, z))
            return false;
        for (int ddx = -1; ddx <= 1; ++ddx)
            for (int ddz = -1; ddz <= 1; ++ddz)
                if ((ddx || ddz) && !inside(y, x + ddx, z + ddz))
                    return true;
        return false;
    }

    // Calls visit(x, z) for every shell cell of row y, by x, then z. Only the ring
    // between the outline's extremes can hold one.
    template <typename Visit>
    void for_each_shell(int y, Visit visit) const
    {
        const int i = table_row(y);
        const double outer = scale * t.row_max[i] + 1;
        const double inner = scale * t.row_min[i] - 2;  // nearer the axis, all eight neighbours are inside
        const double outer2 = outer * outer;
        const double inner2 = inner > 0 ? inner * inner : -1;
        const int reach = std::min(AXIS - 1, int(outer) + 1);
        for (int dx = -reach; dx <= reach; ++dx) {
            const double rest_out = outer2 - dx * dx;
            if (rest_out < 0)
                continue;
            const int z_out = std::min(reach, int(std::sqrt(rest_out)) + 1);
            const double rest_in = inner2 - dx * dx;
            const int z_in = rest_in > 1 ? int(std::sqrt(rest_in)) - 1 : -1;
            for (int dz = -z_out; dz <= z_out; ++dz) {
                if (dz > -z_in && dz < z_in)
                    dz = z_in;
                if (shell(y, AXIS + dx, AXIS + dz))
                    visit(AXIS + dx, AXIS + dz);
            }
        }
    }

    int count() const
    {
        int n = 0;
        for (int y = TOP_ROW; y <= BOTTOM_ROW; ++y)
            for_each_shell(y, [&](int, int) { ++n; });
        return n;
    }
};

// The shell holds at most MODEL_POINTS and at most MAX_FILL fewer; cells of the foot's
// flat underside make up the rest, hidden behind the shell at every angle.
constexpr int MAX_FILL = 200;
// Where the search below ends for this shape: it starts there, to save the rounds.
constexpr double SCALE_GUESS = 0.886139063;

double fit_scale(const Tables& t)
{
    double lo = 0, hi = 0;  // scales known to give too few and too many points
    int lo_count = 0, hi_count = 0;
    double s = SCALE_GUESS;
    for (int round = 0; round < 30; ++round) {
        const int n = Shape{t, s}.count();
        if (n <= MODEL_POINTS && MODEL_POINTS - n <= MAX_FILL)
            return s;
        if (n < MODEL_POINTS) {
            lo = s;
            lo_count = n;
        } else {
            hi = s;
            hi_count = n;
        }
        // The count grows about as the outline's length, close to linearly in the scale.
        const double goal = MODEL_POINTS - MAX_FILL / 2;
        if (lo == 0 || hi == 0) {
            s *= goal / n;
        } else {
            // Not too near either end, so that a lumpy count can't stall the search.
            const double margin = (hi - lo) / 8;
            s = std::clamp(lo + (hi - lo) * (goal - lo_count) / (hi_count - lo_count), lo + margin, hi - margin);
        }
    }
    std::fprintf(stderr, "morvain-assets: no size of the vase gives %d points\n", MODEL_POINTS);
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Lighting: ambient plus diffuse lights fixed to the vase, darkened in the hollows.

struct Vec {
    double x, y, z;
};

Vec normalised(Vec v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec mix(Vec a, Vec b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The outward normal, from the gradient of r - R(y, angle); y grows downward. It
// depends on the cell's angle and row only, so that the shell's inner and outer cells,
// which take turns at showing as the vase turns, are lit alike.
Vec normal_at(const Shape& shape, int y, int x, int z)
{
    const Tables& t = shape.t;
    const int dx = x - AXIS, dz = z - AXIS;
    const double r = std::sqrt(double(dx * dx + dz * dz));
    if (r == 0)
        return {0, y == TOP_ROW ? -1.0 : 1.0, 0};
    const int b = t.cell_bin[cell_of(x, z)];
    const double* row = &t.radius[std::size_t(table_row(y)) * BINS];
    const double d_angle =
        shape.scale * (row[(b + 1) & (BINS - 1)] - row[(b - 1) & (BINS - 1)]) / (2 * TAU / BINS);
    const double d_y = shape.scale * (row[BINS + b] - row[b - BINS]) / 2;
    const double tangential = -d_angle / r;
    Vec n = normalised({(dx - tangential * dz) / r, -d_y, (dz + tangential * dx) / r});
    // The flat top and foot meet the side in an edge lit half from each.
    if (y == TOP_ROW)
        n = normalised({n.x, n.y - 1, n.z});
    if (y == BOTTOM_ROW)
        n = normalised({n.x, n.y + 1, n.z});
    return n;
}

// Mean of each entry's neighbourhood in the scaled outline: around the turn within
// reach[row] steps, then up and down within row_reach rows; twice over, for a softer,
// bell-like weight.
std::vector<double> neighbourhood_mean(const Shape& shape, const std::vector<int>& reach, int row_reach)
{
    const std::vector<double>& table = shape.t.radius;
    const int rows = int(table.size() / BINS);
    std::vector<double> a(table.size()), b(table.size()), sums(3 * BINS + 1), column(BINS);
    for (std::size_t i = 0; i < table.size(); ++i)
        a[i] = shape.scale * table[i];
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < rows; ++i) {
            // Running sums over three turns; each window is read from the middle one.
            const double* row = &a[std::size_t(i) * BINS];
            sums[0] = 0;
            for (int k = 0; k < 3 * BINS; ++k)
                sums[k + 1] = sums[k] + row[k & (BINS - 1)];
            const int w = reach[i];
            for (int k = 0; k < BINS; ++k)
                b[std::size_t(i) * BINS + k] = (sums[BINS + k + w + 1] - sums[BINS + k - w]) / (2 * w + 1);
        }
        // Whole rows enter and leave a running sum; the window shrinks at the ends.
        std::fill(column.begin(), column.end(), 0.0);
        int first = 0, last = -1;
        for (int i = 0; i < rows; ++i) {
            const int lo = std::max(0, i - row_reach), hi = std::min(rows - 1, i + row_reach);
            for (; last < hi; ++last)
                for (int k = 0; k < BINS; ++k)
                    column[k] += b[std::size_t(last + 1) * BINS + k];
            for (; first < lo; ++first)
                for (int k = 0; k < BINS; ++k)
                    column[k] -= b[std::size_t(first) * BINS + k];
            for (int k = 0; k < BINS; ++k)
                a[std::size_t(i) * BINS + k] = column[k] / (hi - lo + 1);
        }
    }
    return a;
}

// Ambient occlusion of every row and angle of the outline, from how far the surface
// lies below its surroundings (a groove, the crease under a bead) or above them (a
// ridge, which catches more light), at a fine and a broad scale. Like the normal it
// belongs to the surface, not to a voxel.
std::vector<double> occlusion_table(const Shape& shape)
{
    const Tables& t = shape.t;
    const int rows = ROWS + 2;
    const auto steps_for = [&](double voxels) {
        std::vector<int> reach(rows);
        for (int i = 0; i < rows; ++i) {
            const double step = TAU * shape.scale * (t.row_min[i] + t.row_max[i]) / 2 / BINS;
            reach[i] = std::min(BINS / 4, int(voxels / step + 0.5));
        }
        return reach;
    };
    std::vector<double> occlusion = neighbourhood_mean(shape, steps_for(3), 3);
    const std::vector<double> broad = neighbourhood_mean(shape, steps_for(12), 12);
    for (std::size_t i = 0; i < occlusion.size(); ++i) {
        const double surface = shape.scale * t.radius[i];
        const double hollow = 0.10 * (occlusion[i] - surface) + 0.035 * (broad[i] - surface);
        occlusion[i] = std::clamp(1 - hollow, 0.3, 1.12);
    }
    return occlusion;
}

// Brightness 0 to 256 for a normal and an occlusion factor.
int shade(Vec n, double occlusion)
{
    // Three lights round the vase, a third of a turn apart and of falling strength,
    // so that each side has one as it comes round; a little light from straight above.
    static const struct {
        Vec direction;
        double strength;
    } lights[] = {
        {normalised({0.70, -0.60, -0.50}), 0.72},
        {normalised({0.05, -0.45, 0.90}), 0.45},
        {normalised({-0.85, -0.40, -0.35}), 0.40},
        {{0, -1, 0}, 0.12},
    };
    double light = 0.06;
    for (const auto& l : lights)
        light += l.strength * std::max(0.0, dot(n, l.direction));
    // Light adds up linearly, while the texture's bytes are gamma-encoded (about 2).
    light *= occlusion * occlusion;
    return int(std::sqrt(clamp01(light)) * 256 + 0.5);
}

// ---------------------------------------------------------------------------
// The model: the shell row by row, lit, in order of y.

struct Model {
    std::vector<std::int32_t> x, y, z, c;

    void add(int px, int py, int pz, int brightness)
    {
        x.push_back(px);
        y.push_back(py);
        z.push_back(pz);
        c.push_back(brightness);
    }
};

Model build_model()
{
    const Tables tables = build_tables();
    const Shape shape{tables, fit_scale(tables)};
    const std::vector<double> occlusion = occlusion_table(shape);

    Model m;
    for (auto* v : {&m.x, &m.y, &m.z, &m.c})
        v->reserve(MODEL_POINTS);
    for (int y = TOP_ROW; y <= BOTTOM_ROW; ++y)
        shape.for_each_shell(y, [&](int x, int z) {
            const double o = occlusion[std::size_t(table_row(y)) * BINS + tables.cell_bin[cell_of(x, z)]];
            m.add(x, y, z, shade(normal_at(shape, y, x, z), o));
        });

    // Make up the count from the bottom row's inner cells, from the axis outward:
    // the underside, facing down.
    const int underside = shade({0, 1, 0}, 1);
    const int missing = MODEL_POINTS - int(m.x.size());
    int added = 0;
    for (int ring = 0; added < missing && ring < AXIS; ++ring)
        for (int dx = -ring; dx <= ring && added < missing; ++dx)
            for (int dz = -ring; dz <= ring && added < missing; ++dz) {
                const int x = AXIS + dx, z = AXIS + dz;
                if (std::max(std::abs(dx), std::abs(dz)) == ring && shape.inside(BOTTOM_ROW, x, z) &&
                    !shape.shell(BOTTOM_ROW, x, z)) {
                    m.add(x, BOTTOM_ROW, z, underside);
                    ++added;
                }
            }
    return m;
}

// ---------------------------------------------------------------------------
// Texture: the vase's glaze, laid out by height so that it follows the shape. The
// demo averages three planar projections, two of which take the texture row from the
// model row: bands by row come through at two thirds, the rest at one third. Fine
// detail across the texture's columns would show as contour rings (a column is the
// depth at some angle), so the detail is sparse lines and flecks.

std::uint32_t hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = std::uint32_t(x) * 0x8DA6B343u ^ std::uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

double unit_hash(int x, int y, std::uint32_t seed)
{
    return hash(x, y, seed) * (1.0 / 4294967296.0);
}

// Smooth value noise from -1 to 1, one lattice cell per unit.
double value_noise(double u, double v, std::uint32_t seed)
{
    const double fu = std::floor(u), fv = std::floor(v);
    const int iu = int(fu), iv = int(fv);
    double tu = u - fu, tv = v - fv;
    tu = tu * tu * tu * (tu * (tu * 6 - 15) + 10);
    tv = tv * tv * tv * (tv * (tv * 6 - 15) + 10);
    const auto corner = [&](int a, int b) { return 2 * unit_hash(iu + a, iv + b, seed) - 1; };
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tu;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tu;
    return top + (bottom - top) * tv;
}

double fbm(double u, double v, int octaves, std::uint32_t seed)
{
    double sum = 0, amplitude = 0.5;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * value_noise(u, v, seed + o);
        u = u * 2.03 + 17.1;
        v = v * 2.03 + 5.3;
        amplitude *= 0.5;
    }
    return sum;
}

// Distance from (u, v) to the nearest edge of a jittered Voronoi pattern of the given
// cell size: the glaze's crackle.
double crackle(double u, double v, double cell, std::uint32_t seed)
{
    u /= cell;
    v /= cell;
    const int iu = int(std::floor(u)), iv = int(std::floor(v));
    double pu[9], pv[9];
    int nearest = 0;
    double best = 1e9;
    for (int k = 0; k < 9; ++k) {
        const int cu = iu + k % 3 - 1, cv = iv + k / 3 - 1;
        pu[k] = cu + 0.1 + 0.8 * unit_hash(cu, cv, seed);
        pv[k] = cv + 0.1 + 0.8 * unit_hash(cu, cv, seed + 1);
        const double d = (pu[k] - u) * (pu[k] - u) + (pv[k] - v) * (pv[k] - v);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    // The edge is the nearest bisector between the nearest point and another.
    double edge = 1e9;
    for (int k = 0; k < 9; ++k) {
        const double du = pu[k] - pu[nearest], dv = pv[k] - pv[nearest];
        const double length = std::sqrt(du * du + dv * dv);
        if (k == nearest || length < 1e-9)
            continue;
        const double mu = (pu[k] + pu[nearest]) / 2 - u, mv = (pv[k] + pv[nearest]) / 2 - v;
        edge = std::min(edge, (mu * du + mv * dv) / length);
    }
    return edge * cell;
}

struct GlazeStop {
    double u;
    Vec colour;
};

// Down the vase: gold at the lip, through amber and orange to scarlet on the belly,
// crimson and magenta swirls, a violet foot. Neighbouring hues that all keep red high,
// so that the projections' mixing stays bright and never turns muddy; wide, soft
// zones, since a sharp edge by row would also show as an upright stripe through the
// projection on x and z.
constexpr GlazeStop glaze[] = {
    {0.00, {1.00, 0.86, 0.30}}, {0.17, {1.00, 0.74, 0.20}}, {0.30, {1.00, 0.52, 0.10}},
    {0.46, {1.00, 0.30, 0.12}}, {0.60, {0.96, 0.14, 0.26}}, {0.74, {0.92, 0.14, 0.50}},
    {0.88, {0.80, 0.18, 0.80}}, {1.00, {0.66, 0.22, 0.92}},
};

Vec glaze_colour(double u)
{
    constexpr int n = int(std::size(glaze));
    if (u <= glaze[0].u)
        return glaze[0].colour;
    for (int i = 1; i < n; ++i)
        if (u <= glaze[i].u)
            return mix(glaze[i - 1].colour, glaze[i].colour, smoothstep(glaze[i - 1].u, glaze[i].u, u));
    return glaze[n - 1].colour;
}

Vec texel(int u, int v)
{
    // The glaze ran down in the kiln: the zones' edges drip in streaks.
    const double drip = 0.035 * value_noise(u / 10.0, v / 60.0, 3) + 0.02 * fbm(u / 40.0, v / 40.0, 4, 7);
    Vec c = glaze_colour((v - TOP_ROW + 0.5) / ROWS + drip);

    // Mottling, and lighter streaks where the glaze ran thin.
    const double mottle = fbm(u / 50.0, v / 50.0, 5, 11);
    const double streak = std::max(0.0, value_noise(u / 12.0, v / 45.0, 13)) * (0.5 + mottle);
    c = mix(c, {c.x * 0.55 + 0.45, c.y * 0.55 + 0.45, c.z * 0.55 + 0.45}, clamp01(0.5 * streak));
    const double depth = 0.92 + 0.3 * mottle;
    c = {c.x * depth, c.y * depth, c.z * depth};

    // Crackle in two sizes, its lines wandering a little.
    const double wu = u + 5 * fbm(u / 23.0, v / 23.0, 3, 43), wv = v + 5 * fbm(u / 23.0, v / 23.0, 3, 47);
    const double fine = crackle(wu, wv, 13, 17), coarse = crackle(wu, wv, 41, 19);
    const double lines = std::max(0.6 * (1 - smoothstep(0.2, 1.0, fine)), 1 - smoothstep(0.3, 1.4, coarse));
    c = mix(c, {c.x * 0.35, c.y * 0.35, c.z * 0.4}, 0.6 * lines);

    // Sparse flecks of gold.
    if (unit_hash(u / 2, v / 2, 41) < 0.006)
        c = mix(c, {1.0, 0.85, 0.45}, 0.85);
    return c;
}

std::vector<std::uint8_t> build_texture()
{
    std::vector<std::uint8_t> rgb(std::size_t(SIDE) * SIDE * 3);
    for (int v = 0; v < SIDE; ++v)
        for (int u = 0; u < SIDE; ++u) {
            const Vec c = texel(u, v);
            std::uint8_t* out = &rgb[(std::size_t(v) * SIDE + u) * 3];
            out[0] = std::uint8_t(clamp01(c.x) * 255 + 0.5);
            out[1] = std::uint8_t(clamp01(c.y) * 255 + 0.5);
            out[2] = std::uint8_t(clamp01(c.z) * 255 + 0.5);
        }
    return rgb;
}

void jpeg_failed(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::fprintf(stderr, "morvain-assets: libjpeg: %s\n", message);
    std::exit(1);
}

// Encodes into memory, so that writing the file fails the same way as the model's.
std::vector<std::uint8_t> encode_jpeg(const std::vector<std::uint8_t>& rgb)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = jpeg_failed;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = SIDE;
    info.image_height = SIDE;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.dct_method = JDCT_ISLOW;  // the integer transform: the same bytes on every CPU
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t(info.next_scanline) * SIDE * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// ---------------------------------------------------------------------------
// Files.

constexpr const char* FILE_NAMES[] = {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"};
constexpr int TEXTURE_FILE = 4;

// Refuses a folder that can't take the set, before the work; whether it exists.
bool check_folder(const std::string& dir)
{
    struct stat info;
    if (path_stat(dir, info) != 0) {
        // It is made at the end; its parent must be there to hold it.
        const std::string parent = path_parent(dir);
        if (path_stat(parent.empty() ? "." : parent, info) != 0)
            fail("can't create", dir.c_str());
        errno = ENOTDIR;
        if (!S_ISDIR(info.st_mode))
            fail("can't create", dir.c_str());
        return false;
    }
    errno = ENOTDIR;
    if (!S_ISDIR(info.st_mode))
        fail("can't write into", dir.c_str());
    for (const char* name : FILE_NAMES) {
        const std::string path = dir + "/" + name;
        if (path_stat(path, info) == 0 && !S_ISREG(info.st_mode)) {
            std::fprintf(stderr, "morvain-assets: can't write \"%s\": %s\n", path.c_str(),
                         S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file");
            std::exit(1);
        }
    }
    return true;
}

std::span<const std::uint8_t> bytes_of(const std::vector<std::int32_t>& values)
{
    // The files are little-endian, as is every x86-64 host.
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(std::int32_t)};
}

// The set goes in whole or not at all. Into a missing folder: filled under
// another name, then renamed. Into an existing one: every file is staged
// first, so that a full disk leaves the old set as it was; then the old texture
// goes before any model file is replaced, and the new one comes last, so that
// a run killed among the renames leaves a set that is refused for its missing
// texture, never a mix of two sets that would be read as one.
int write_set(const std::string& dir, bool exists, const std::array<std::span<const std::uint8_t>, 5>& contents)
{
    std::string error;
    std::string folder = exists ? std::string() : folder_stage(dir, error);
    if (!exists && folder.empty()) {
        std::fprintf(stderr, "morvain-assets: %s\n", error.c_str());
        return 1;
    }
    const std::string target = exists ? dir : folder;
    std::array<StagedFile, 5> staged;
    bool ok = true;
    for (int i = 0; i < 5 && ok; ++i)
        ok = file_stage(target + "/" + FILE_NAMES[i], contents[std::size_t(i)], staged[std::size_t(i)], error);
    if (ok && exists) {
        // The texture's file itself, links followed: a link keeps pointing at the new one.
        const std::string& texture = staged[TEXTURE_FILE].target;
        if (path_unlink(texture) != 0 && errno != ENOENT) {
            error = "can't replace \"" + texture + "\": " + std::strerror(errno);
            ok = false;
        }
    }
    for (int i = 0; i < 5 && ok; ++i)
        ok = file_commit(staged[std::size_t(i)], error);
    if (ok && !exists)
        ok = folder_commit(folder, dir, error);
    if (!ok) {
        for (StagedFile& file : staged)
            file_discard(file);
        folder_discard(folder);
        std::fprintf(stderr, "morvain-assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int run(const std::string& dir)
{
    const bool exists = check_folder(dir);

    const Model m = build_model();
    if (int(m.x.size()) != MODEL_POINTS) {
        std::fprintf(stderr, "morvain-assets: the model came out with %zu points, not %d\n", m.x.size(),
                     MODEL_POINTS);
        return 1;
    }
    std::vector<char> message(2 * dir.size() + 512);
    if (!scene_check_points(dir.c_str(), m.x, m.y, m.z, message)) {
        std::fprintf(stderr, "morvain-assets: refusing to write a broken model: %s\n", message.data());
        return 1;
    }
    const std::vector<std::uint8_t> jpeg = encode_jpeg(build_texture());
    return write_set(dir, exists, {bytes_of(m.x), bytes_of(m.y), bytes_of(m.z), bytes_of(m.c), jpeg});
}

// Whether dir holds a set the demo accepts: the demo's own checks.
int check_set(const std::string& dir)
{
    std::vector<char> message(2 * dir.size() + 512);
    slot_reset_all();
    if (!scene_try_prepare(dir.c_str(), message)) {
        std::fprintf(stderr, "morvain-assets: %s\n", message.data());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    argv = program_arguments(argc, argv);
    whole_files_owner("morvain-assets");
    const char* dir = "images";
    bool check = false;
    int first = 1;
    if (argc > 1 && !std::strcmp(argv[1], "--check")) {
        check = true;
        first = 2;
    }
    if (argc - first > 1) {
        std::fprintf(stderr, "morvain-assets: one folder at most, not %d arguments (see --help)\n", argc - first);
        return 2;
    }
    if (argc - first == 1) {
        const char* arg = argv[first];
        if (!check && (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")))
            return print_help("morvain-assets", usage);
        if (arg[0] == '\0') {
            std::fprintf(stderr, "morvain-assets: the folder name is empty (see --help)\n");
            return 2;
        }
        if (arg[0] == '-') {
            std::fprintf(stderr, "morvain-assets: unknown option \"%s\" (see --help)\n", arg);
            return 2;
        }
        dir = arg;
    }
    // "images/" names the folder itself: its staged twin goes beside it, not into it.
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (check)
        return check_set(folder);

    // The containers throw when memory runs short: one line, and nothing half-made left.
    try {
        return run(folder);
    } catch (const std::bad_alloc&) {
        staged_discard_all();
        std::fprintf(stderr, "morvain-assets: out of memory\n");
        return 1;
    }
}
