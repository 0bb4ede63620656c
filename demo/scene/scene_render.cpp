// The frame's walk over the rows. The lists are filled by scene_prepare.cpp; the
// vector variants of the inner loop are in scene_simd.cpp.
#include <algorithm>
#include <cstring>

#include "cpu/simd.h"
#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "demo/scene/scene_variants.h"
#include "image/slots.h"

void scene_draw_run_scalar(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                           const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count)
{
    for (int k = 0; k < count; ++k) {
        const std::int32_t p = zc[k] * cosine + xc[k] * sine;
        const int x = center_x + (p >> 16);  // arithmetic shift: rounds toward minus infinity
        if (x >= 0 && x < width - 1) {
            row[x] = color[k];
            row[x + 1] = color[k];
        }
    }
}

namespace {

// Filled on first use, not by a static initialiser, like every family's table.
std::span<const SceneDrawVariant> draw_variants()
{
    static const SceneDrawVariant table[] = {
        {"scalar", scene_draw_run_scalar, CpuLevel::scalar},
        {"sse2", scene_draw_run_sse2, CpuLevel::sse2},
#if CPU_X86
        {"avx2", scene_draw_run_avx2, CpuLevel::avx2},
        {"avx512", scene_draw_run_avx512, CpuLevel::avx512},
#endif
    };
    return table;
}

// The scatter loop was measured faster than the AVX2 one on Intel's cores; on
// other makers' cores, where scatters may be microcoded, it has not been, so
// there the AVX2 loop stays.
SceneDrawRun pick_draw_run()
{
    return cpu_pick(draw_variants(), cpu_is_intel() ? cpu_level() : std::min(cpu_level(), CpuLevel::avx2));
}

SceneDrawRun draw_run;  // the picked one until a test or benchmark chooses another

// The list drawn in each eighth of the turn: the one whose rows run from far to
// near along the model axis closest to the line of sight.
const OrderedPoints* const list_by_eighth[8] = {
    &order_x_asc, &order_z_desc, &order_z_desc, &order_x_desc,
    &order_x_desc, &order_z_asc, &order_z_asc, &order_x_asc,
};

}  // namespace

std::span<const SceneDrawVariant> scene_draw_variants()
{
    return draw_variants();
}

SceneDrawRun scene_picked_draw_run()
{
    static const SceneDrawRun picked = pick_draw_run();
    return picked;
}

void scene_use_draw_run(SceneDrawRun run)
{
    draw_run = run;
}

void scene_render(int slot, int center_x, int top_y, int time_ms)
{
    const ImageSlot& canvas = image_slots[slot];
    const int width = canvas.width;
    const int height = canvas.height;
    Pixel* const pixels = canvas.pixels;
    if (!pixels || width < 2)  // no canvas, or no room for a point's two pixels
        return;

    const int a = scene_angle_index(time_ms);
    const std::int32_t sine = sin_table[a];
    const std::int32_t cosine = cos_table[a];
    const OrderedPoints& list = *list_by_eighth[a >> 10];
    if (!draw_run)
        draw_run = scene_picked_draw_run();

    int cursor = 0;
    for (int r = 0; r < MODEL_SIDE; ++r) {
        const int end = row_end[r];
        if (end == 0)
            continue;
        const int y = top_y + r;
        if (y >= 0 && y < height && cursor <= end)
            draw_run(pixels + std::size_t(y) * std::size_t(width), width, center_x, sine, cosine,
                     list.zc.data() + cursor, list.xc.data() + cursor, list.color.data() + cursor, end - cursor + 1);
        cursor = end + 1;
    }
}
