// The frame's cost (scene_render per variant, against the literal loop and against
// reading the lists once) and scene_prepare stage by stage, on the generated assets.
// Usage: morvain-bench-scene [--images=DIR] [benchmark flags]
#include "cpu/simd.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "demo/scene/scene_variants.h"
#include "image/jpeg.h"
#include "image/slots.h"
#include "tests/support/bench_report.h"
#include "tests/support/reference_scene.h"

namespace {

// The assets directory; main hands it to bench_arguments with the command line before any
// benchmark reads a file from it.
std::string images = MORVAIN_BENCH_IMAGES;
// The canvas size; main allocates slot 0 at W x H, and every render benchmark draws at centre
// column 320, row offset -21.
constexpr int W = 640, H = 480;

// The frames step through the turn the same way for every variant, so each
// meets all four lists and every angle mix.
int frame_time(std::int64_t frame)
{
    // 797 is odd, so it shares no factor with 8192 and any 8192 consecutive frames meet every time
    // from 0 to 8191 exactly once: frame 1 gives 797, frame 11 gives 8767 % 8192 = 575. The
    // product is taken in 64 bits before the remainder, so a long run cannot overflow.
    return int(frame * 797 % 8192);
}

void set_points_counter(benchmark::State& state)
{
    // kIsRate divides the point count by the elapsed time and kInvert turns that rate over, so
    // per_point reads as seconds per model point, comparable across the render benchmarks.
    state.counters["per_point"] = benchmark::Counter(double(state.iterations()) * MODEL_POINTS,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenderLiteralLoop(benchmark::State& state)
{
    std::int64_t frame = 0;
    for (auto _ : state)
        reference_render(image_slots[0].pixels, W, H, 320, -21, frame_time(frame++));
    set_points_counter(state);
}

void BM_Render(benchmark::State& state, SceneDrawRun run)
{
    // The chosen variant is installed before the timed loop; afterwards the picked one is put back
    // so later benchmarks render with the default again.
    scene_use_draw_run(run);
    std::int64_t frame = 0;
    for (auto _ : state)
        scene_render(0, 320, -21, frame_time(frame++));
    set_points_counter(state);
    scene_use_draw_run(scene_picked_draw_run());
}

// Reading the drawn list's three arrays once: what a frame cannot beat.
#if CPU_X86
CPU_TARGET_AVX2 void BM_RenderMemoryBound(benchmark::State& state)
{
    const OrderedPoints* lists[] = {&order_x_asc, &order_z_desc, &order_x_desc, &order_z_asc};
    std::int64_t frame = 0;
    for (auto _ : state) {
        // time * 4 / 8192 maps a time to a quarter from 0 to 3, so each list is read for a quarter
        // of the turn: time 5000 gives 20000 / 8192 = 2, order_x_desc.
        const OrderedPoints& list = *lists[frame_time(frame++) * 4 / 8192];
        __m256i sum = _mm256_setzero_si256();
        // Only whole blocks of 16 points are read; a tail of fewer than 16 is left out. zc and xc
        // are 16-bit, so one 256-bit load covers 16 of each, while the 32-bit colours need two.
        for (int k = 0; k + 16 <= MODEL_POINTS; k += 16) {
            // Mixing 16-bit and 32-bit adds in one register is harmless: the sum is never checked
            // and only keeps every load live.
            sum = _mm256_add_epi16(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&list.zc[k])));
            sum = _mm256_add_epi16(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&list.xc[k])));
            sum = _mm256_add_epi32(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&list.color[k])));
            sum = _mm256_add_epi32(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&list.color[k + 8])));
        }
        benchmark::DoNotOptimize(sum);
    }
    set_points_counter(state);
}
#else
// WebAssembly: the widest loads it has, SSE2's as SIMD128.
void BM_RenderMemoryBound(benchmark::State& state)
{
    const OrderedPoints* lists[] = {&order_x_asc, &order_z_desc, &order_x_desc, &order_z_asc};
    std::int64_t frame = 0;
    for (auto _ : state) {
        const OrderedPoints& list = *lists[frame_time(frame++) * 4 / 8192];
        __m128i sum = _mm_setzero_si128();
        // 128-bit loads: 8 coordinates or 4 colours each, so blocks of 8 points.
        for (int k = 0; k + 8 <= MODEL_POINTS; k += 8) {
            sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list.zc[k])));
            sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list.xc[k])));
            sum = _mm_add_epi32(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list.color[k])));
            sum = _mm_add_epi32(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list.color[k + 4])));
        }
        benchmark::DoNotOptimize(sum);
    }
    set_points_counter(state);
}
#endif

// The renderer's stores alone: every point's destination (its pixel pair, or a
// spare pair past the canvas for a point off its row) and colour pair worked out
// beforehand for one frame in each list's eighth, then one 8-byte store per point
// of the rows on the canvas, in list order, and nothing else. What an
// order-keeping loop of one store per point cannot beat, against reading the list once.
void BM_RenderStoresBound(benchmark::State& state)
{
    constexpr int FRAMES = 4;
    // One time per list; the list is then chosen from the angle index, with order_x_asc taking the
    // quarter that wraps round zero (below 1024 or from 7168 up).
    constexpr int times[FRAMES] = {512, 1536, 3584, 5632};  // x_asc, z_desc, x_desc, z_asc
    std::vector<std::int32_t> at(std::size_t(FRAMES) * MODEL_POINTS);
    std::vector<std::uint64_t> pairs(std::size_t(FRAMES) * MODEL_POINTS);
    std::array<int, FRAMES> stores{};
    // Two spare Pixels past the canvas take the 8-byte store of any point whose pair would leave
    // its row, so index W * H is always writable.
    std::vector<Pixel> canvas(std::size_t(W) * H + 2);
    for (int f = 0; f < FRAMES; ++f) {
        const int a = scene_angle_index(times[f]);
        const OrderedPoints& list = *(a < 1024 || a >= 7168 ? &order_x_asc
                                      : a < 3072            ? &order_z_desc
                                      : a < 5120            ? &order_x_desc
                                                            : &order_z_asc);
        const std::size_t base = std::size_t(f) * MODEL_POINTS;
        int cursor = 0;
        for (int r = 0; r < MODEL_SIDE; ++r) {
            const int end = row_end[r];
            // A row whose end is 0 is skipped without moving the cursor.
            if (end == 0)
                continue;
            const int y = r - 21;
            // Rows above or below the canvas record nothing, yet the cursor still moves past their
            // points.
            for (int k = cursor; k <= end && y >= 0 && y < H; ++k) {
                const std::int32_t p = list.zc[k] * cos_table[a] + list.xc[k] * sin_table[a];
                // The top 16 bits of the rotated sum give the column offset from 320.
                const int x = 320 + (p >> 16);
                // x must stay below W - 1 so that the pair x, x + 1 lies in the row; x = 639 goes
                // to the spare pair.
                at[base + stores[f]] = x >= 0 && x < W - 1 ? y * W + x : W * H;
                // Multiplying by 0x100000001 puts the colour in both halves: 0x11223344 becomes
                // 0x1122334411223344.
                pairs[base + stores[f]++] = std::uint64_t(list.color[k]) * 0x100000001u;
            }
            cursor = end + 1;
        }
    }
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Frames rotate through the four precomputed lists, one per iteration.
        const int f = int(frame++ % FRAMES);
        const std::int32_t* const to = at.data() + std::size_t(f) * MODEL_POINTS;
        const std::uint64_t* const from = pairs.data() + std::size_t(f) * MODEL_POINTS;
        Pixel* pixels = canvas.data();
        // The canvas must be seen to escape, or the stores into it may be dropped.
        benchmark::DoNotOptimize(pixels);
        for (int k = 0; k < stores[f]; ++k)
            std::memcpy(pixels + to[k], from + k, sizeof(std::uint64_t));
        benchmark::ClobberMemory();
    }
    set_points_counter(state);
}

void BM_PrepareReadModel(benchmark::State& state)
{
    for (auto _ : state)
        scene_read_model(images.c_str());
}

void BM_PrepareCheckModel(benchmark::State& state)
{
    // The model is read once first so the check has data; message takes the check's text.
    scene_read_model(images.c_str());
    char message[1024];
    for (auto _ : state)
        benchmark::DoNotOptimize(scene_check_model(images.c_str(), message));
}

void BM_PrepareDecodeTexture(benchmark::State& state)
{
    const std::string path = images + "/txt3.jpg";
    for (auto _ : state)
        slot_load_jpeg(path.c_str(), 1);
    slot_free(1);
}

void BM_PrepareLight(benchmark::State& state)
{
    scene_read_model(images.c_str());
    // The colours as read, kept so that each iteration can restore model_color before lighting;
    // the restore is outside the timing.
    const std::vector<std::uint32_t> brightness(model_color.begin(), model_color.end());
    slot_load_jpeg((images + "/txt3.jpg").c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(brightness.begin(), brightness.end(), model_color.begin());
        state.ResumeTiming();
        scene_light(image_slots[1].pixels);
    }
    slot_free(1);
}

void BM_PrepareOrder(benchmark::State& state)
{
    for (auto _ : state)
        scene_order();
}

void BM_PrepareOrderLiteral(benchmark::State& state)
{
    // Static, because four lists are too large for the stack, and kept between iterations.
    static OrderedPoints x_asc, z_desc, x_desc, z_asc;
    for (auto _ : state)
        reference_order(x_asc, z_desc, x_desc, z_asc);
}

// The ordering's reads and writes without its sorting: the model's three arrays
// read and the four lists' 19 MB written, each list in the model's own order.
// What no ordering can beat.
void BM_PrepareOrderTraffic(benchmark::State& state)
{
    static OrderedPoints lists[4];
    for (auto _ : state) {
        for (OrderedPoints& list : lists) {
            for (int k = 0; k < MODEL_POINTS; ++k)
                list.zc[k] = std::int16_t(model_z[k] - 256);
            for (int k = 0; k < MODEL_POINTS; ++k)
                list.xc[k] = std::int16_t(model_x[k] - 256);
            for (int k = 0; k < MODEL_POINTS; ++k)
                list.color[k] = model_color[k];
        }
        benchmark::ClobberMemory();
    }
}

void BM_PrepareReadAndDecode(benchmark::State& state)
{
    const std::string path = images + "/txt3.jpg";
    for (auto _ : state) {
        // Reading and decoding with nothing else: the baseline for prepare/whole.
        scene_read_model(images.c_str());
        slot_load_jpeg(path.c_str(), 1);
    }
    slot_free(1);
}

void BM_PrepareWhole(benchmark::State& state)
{
    for (auto _ : state)
        scene_prepare(images.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = bench_arguments(argc, argv, images);

    // Slots are reset, slot 0 is allocated and cleared, and the trig tables are built before
    // scene_prepare, which fills the lists the render and bound benchmarks read.
    slot_reset_all();
    slot_alloc(0, W, H);
    std::memset(image_slots[0].pixels, 0, std::size_t(W) * H * sizeof(Pixel));
    build_trig_tables();
    scene_prepare(images.c_str());

    benchmark::RegisterBenchmark("render/literal_loop", BM_RenderLiteralLoop);
    std::vector<BenchRatio> ratios;
    // Only variants this CPU supports are registered; a ratio whose benchmark never ran is skipped
    // when printed.
    for (const SceneDrawVariant& path : scene_draw_variants()) {
        if (!cpu_supports(path.level))
            continue;
        const std::string name = std::string("render/") + path.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Render, path.run);
        ratios.push_back({name + " vs the literal loop", name, "render/literal_loop"});
        // The scalar variant is not compared with itself.
        if (path.level != CpuLevel::scalar)
            ratios.push_back({name + " vs the scalar loop", name, "render/scalar"});
        ratios.push_back({name + " vs reading the list once", name, "render/memory_bound"});
    }
    // Registered after the ratios that name it: ratios are looked up by name only after the run,
    // so order does not matter.
    benchmark::RegisterBenchmark("render/memory_bound", BM_RenderMemoryBound);
    benchmark::RegisterBenchmark("render/stores_bound", BM_RenderStoresBound);
    ratios.push_back({"the stores alone vs reading the list once", "render/stores_bound", "render/memory_bound"});
    // The medians are converted to seconds, so ratios stay right across millisecond and nanosecond
    // units.
    benchmark::RegisterBenchmark("prepare/read_model", BM_PrepareReadModel)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/check_model", BM_PrepareCheckModel)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/decode_texture", BM_PrepareDecodeTexture)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/light", BM_PrepareLight)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/order", BM_PrepareOrder)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/order_literal", BM_PrepareOrderLiteral)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/order_traffic", BM_PrepareOrderTraffic)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/read_and_decode", BM_PrepareReadAndDecode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepare/whole", BM_PrepareWhole)->Unit(benchmark::kMillisecond);
    ratios.push_back({"ordering vs the literal three sweeps", "prepare/order", "prepare/order_literal"});
    ratios.push_back({"ordering's bare reads and writes vs the ordering", "prepare/order_traffic", "prepare/order"});
    ratios.push_back({"whole preparation vs reading and decoding alone", "prepare/whole", "prepare/read_and_decode"});

    // Nine repetitions and aggregates only are added unless the command line already gives a
    // repetition count.
    return bench_main_with_ratios(int(args.size()), args.data(), ratios);
}
