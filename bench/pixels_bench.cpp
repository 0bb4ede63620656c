// The pixel-run operations against their scalar references, memcpy and the pixel
// libraries doing comparable work, on frames from 640 x 480 to a 4096 x 2160 one
// that no cache holds. Prints GB/s (bytes read plus bytes written) and, at the
// end, a table of medians and ratios taken from this one run. The cases named
// sprites/, offsets/ and unaligned/ run the rows programs hand in (any x, any
// buffer's alignment) and time their contenders in alternation (bench/alternation.h);
// their ratios follow, each beside the bound it should meet.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/alternation.h"
#include "display/pixels.h"
#include "display/pixels_variants.h"
#include "tests/support/bench_report.h"

namespace {

struct Frame {
    const char* name;
    int width;
    int height;
    Pixel* source;
    Pixel* destination;
    std::uint32_t count() const { return std::uint32_t(width) * std::uint32_t(height); }
    int stride() const { return width * 4; }
};

// The demo's canvas, a screen on either side of the copies' streaming threshold,
// and a frame far beyond the caches.
Frame frames[] = {{"640x480", 640, 480, nullptr, nullptr},
                  {"1920x1080", 1920, 1080, nullptr, nullptr},
                  {"2560x1440", 2560, 1440, nullptr, nullptr},
                  {"4096x2160", 4096, 2160, nullptr, nullptr}};

Pixel* frame_buffer(const Frame& f, std::mt19937& rng)
{
    auto* p = static_cast<Pixel*>(std::aligned_alloc(64, std::size_t(f.count()) * 4));
    for (std::uint32_t i = 0; i < f.count(); ++i)
        p[i] = Pixel(rng());  // every alpha equally often: no shortcut of any library pays off
    return p;
}

// Bytes each operation reads and writes per Pixel.
std::uint32_t bytes_per_pixel(PixelsOp op)
{
    return op == PixelsOp::copy ? 8 : 12;
}

// The read-ahead the operations once did before working: a 32-bit word from
// every 64-byte stretch of the first floor(count / 32) x 32 Pixels.
void touch(const Pixel* run, std::uint32_t count)
{
    std::uint32_t sum = 0;
    for (std::uint32_t step = 0; step < count / 32; ++step)
        sum += run[step * 32] + run[step * 32 + 16];
    benchmark::DoNotOptimize(sum);
}

std::uint32_t value_for(PixelsOp op)
{
    return op == PixelsOp::blend_scaled ? 200 : op == PixelsOp::blend_dimmed ? 0x20101010 : 0;
}

// The variant the public function runs on this CPU.
const PixelsVariant& widest_path(PixelsOp op)
{
    const PixelsVariant* widest = &pixels_variants(op)[0];
    for (const PixelsVariant& path : pixels_variants(op))
        if (cpu_supports(path.level))
            widest = &path;
    return *widest;
}

void register_ours(Frame& f)
{
    for (const PixelsOp op : PIXELS_OPS) {
        for (const PixelsVariant& path : pixels_variants(op)) {
            if (!cpu_supports(path.level))
                continue;
            const std::string name = std::string(pixels_op_name(op)) + "/" + path.name + "/" + f.name;
            benchmark::RegisterBenchmark(name.c_str(), [&f, op, run = path.run](benchmark::State& state) {
                const std::uint32_t value = value_for(op);
                for (auto _ : state) {
                    run(f.destination, f.source, f.count(), value);
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(std::int64_t(state.iterations()) * f.count() * bytes_per_pixel(op));
            });
        }
    }
    const PixelsRun widest = widest_path(PixelsOp::blend).run;
    benchmark::RegisterBenchmark((std::string("blend/widest+touch/") + f.name).c_str(),
                                 [&f, widest](benchmark::State& state) {
                                     for (auto _ : state) {
                                         touch(f.source, f.count());
                                         touch(f.destination, f.count());
                                         widest(f.destination, f.source, f.count(), 0);
                                         benchmark::ClobberMemory();
                                     }
                                     state.SetBytesProcessed(std::int64_t(state.iterations()) * f.count() * 12);
                                 });
}

template <class Work>
void register_peer(const Frame& f, const char* op, const char* peer, std::uint32_t bytes, Work work)
{
    const std::string name = std::string(op) + "/" + peer + "/" + f.name;
    benchmark::RegisterBenchmark(name.c_str(), [&f, bytes, work](benchmark::State& state) {
        for (auto _ : state) {
            work(f);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(std::int64_t(state.iterations()) * f.count() * bytes);
    });
}

void register_peers(const Frame& f)
{
    register_peer(f, "copy", "memcpy", 8, [](const Frame& f) {
        std::memcpy(f.destination, f.source, std::size_t(f.count()) * 4);
    });
    // Premultiplied source over the destination, in place; alpha of the result is 255.
    register_peer(f, "blend", "libyuv_ARGBBlend", 12, [](const Frame& f) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(f.source);
        auto* d = reinterpret_cast<std::uint8_t*>(f.destination);
        libyuv::ARGBBlend(s, f.stride(), d, f.stride(), d, f.stride(), f.width, f.height);
    });
    register_peer(f, "multiply", "libyuv_ARGBMultiply", 12, [](const Frame& f) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(f.source);
        auto* d = reinterpret_cast<std::uint8_t*>(f.destination);
        libyuv::ARGBMultiply(s, f.stride(), d, f.stride(), d, f.stride(), f.width, f.height);
    });
    // Premultiplied Porter-Duff over.
    register_peer(f, "blend", "pixman_OVER", 12, [](const Frame& f) {
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height, f.source, f.stride());
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height, f.destination, f.stride());
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, f.width, f.height);
        pixman_image_unref(s);
        pixman_image_unref(d);
    });
    // An opaque solid source, the run as a component-alpha mask: each destination
    // channel times the matching mask channel, / 255.
    register_peer(f, "multiply", "pixman_IN_REVERSE_ca", 12, [](const Frame& f) {
        const pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        pixman_image_t* s = pixman_image_create_solid_fill(&white);
        pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height, f.source, f.stride());
        pixman_image_set_component_alpha(m, 1);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height, f.destination, f.stride());
        pixman_image_composite32(PIXMAN_OP_IN_REVERSE, s, m, d, 0, 0, 0, 0, 0, 0, f.width, f.height);
        pixman_image_unref(s);
        pixman_image_unref(m);
        pixman_image_unref(d);
    });
    // Non-premultiplied source over the destination, like ours.
    register_peer(f, "blend", "SDL_BlitSurface_BLEND", 12, [](const Frame& f) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(f.source, f.width, f.height, 32, f.stride(),
                                                            SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(f.destination, f.width, f.height, 32, f.stride(),
                                                            SDL_PIXELFORMAT_ARGB8888);
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(s, nullptr, d, nullptr);
        SDL_FreeSurface(s);
        SDL_FreeSurface(d);
    });
}

// Each benchmark's median GB/s (or its only figure, without repetitions).
std::map<std::string, double> median_gbps(const RatioReporter& reporter)
{
    std::map<std::string, double> gbps;
    for (const auto& [name, run] : reporter.median_runs) {
        const auto rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end())
            gbps[run.run_name.function_name] = rate->second.value / 1e9;
    }
    return gbps;
}

void print_tables(const std::map<std::string, double>& gbps)
{
    auto at = [&](const std::string& op, const std::string& who, const char* frame) {
        const auto it = gbps.find(op + "/" + who + "/" + frame);
        return it == gbps.end() ? 0.0 : it->second;
    };
    if (gbps.empty())
        return;
    std::printf("\nMedian GB/s (bytes read + written per CPU second, 1e9), ratios within this run.\n");
    std::printf("\n| Operation | Frame | scalar | sse2 | avx2 | avx512 | widest / scalar |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    for (const PixelsOp op : PIXELS_OPS) {
        const std::string name = pixels_op_name(op);
        const char* widest = widest_path(op).name;
        for (const Frame& f : frames) {
            const double scalar = at(name, "scalar", f.name);
            if (scalar == 0 || at(name, widest, f.name) == 0)
                continue;
            std::printf("| pixels_%s | %s |", name.c_str(), f.name);
            for (const char* v : {"scalar", "sse2", "avx2", "avx512"}) {
                const double g = at(name, v, f.name);
                std::printf(g > 0 ? " %.1f |" : " - |", g);
            }
            std::printf(" %.1fx |\n", at(name, widest, f.name) / scalar);
        }
    }

    struct Row {
        const char* op;
        const char* peer;
        const char* peer_label;
    };
    static constexpr Row rows[] = {
        {"copy", "memcpy", "memcpy"},
        {"blend", "libyuv_ARGBBlend", "libyuv ARGBBlend"},
        {"blend", "pixman_OVER", "pixman OVER"},
        {"blend", "SDL_BlitSurface_BLEND", "SDL_BlitSurface, BLENDMODE_BLEND"},
        {"multiply", "libyuv_ARGBMultiply", "libyuv ARGBMultiply"},
        {"multiply", "pixman_IN_REVERSE_ca", "pixman IN_REVERSE, component-alpha mask"},
        {"blend", "widest+touch", "pixels_blend after the touch pass"},
    };
    std::printf("\n| Ours | Frame | ours GB/s | Compared with | its GB/s | ours / it |\n");
    std::printf("|---|---|---:|---|---:|---:|\n");
    for (const Row& r : rows) {
        for (const Frame& f : frames) {
            const PixelsOp op = r.op[0] == 'c' ? PixelsOp::copy : r.op[0] == 'b' ? PixelsOp::blend : PixelsOp::multiply;
            const char* widest = widest_path(op).name;
            const double ours = at(r.op, widest, f.name);
            const double peer = at(r.op, r.peer, f.name);
            if (ours == 0 || peer == 0)
                continue;
            std::printf("| pixels_%s (%s) | %s | %.1f | %s | %.1f | %.2f |\n", r.op, widest, f.name, ours,
                        r.peer_label, peer, ours / peer);
        }
    }
}

// Source and destination frames with room for any of LINE_OFFSETS, one pair per
// frame size for the whole run; random Pixels as in frame_buffer.
struct OffsetFrame {
    int width, height;
    std::uint8_t* source = nullptr;
    std::uint8_t* destination = nullptr;
};

OffsetFrame& offset_frame(int width, int height)
{
    static std::map<int, OffsetFrame> all;
    OffsetFrame& f = all[width];
    if (!f.source) {
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        f = {width, height, alternation::offset_buffer<std::uint8_t>(pixels * 4 + 64, 0),
             alternation::offset_buffer<std::uint8_t>(pixels * 4 + 64, 0)};
        std::mt19937 rng(7);
        std::generate_n(reinterpret_cast<Pixel*>(f.source), pixels + 16, [&] { return Pixel(rng()); });
        std::generate_n(reinterpret_cast<Pixel*>(f.destination), pixels + 16, [&] { return Pixel(rng()); });
    }
    return f;
}

// The operation's rows of a frame at the given offsets, one call per row.
auto frame_rows(const OffsetFrame& f, std::size_t source_offset, std::size_t destination_offset, PixelsRun run,
                std::uint32_t value)
{
    const auto* source = reinterpret_cast<const Pixel*>(f.source + source_offset);
    auto* destination = reinterpret_cast<Pixel*>(f.destination + destination_offset);
    const int width = f.width, height = f.height;
    return [=] {
        for (int y = 0; y < height; ++y)
            run(destination + std::size_t(y) * width, source + std::size_t(y) * width, std::uint32_t(width), value);
    };
}

// Programs hand in rows from buffers that start anywhere: every vector variant of
// an operation at one pair of offsets, against the narrower variants.
void bench_offsets(benchmark::State& state, const std::string& name, PixelsOp op, int width, int height,
                   std::size_t source_offset, std::size_t destination_offset)
{
    const OffsetFrame& f = offset_frame(width, height);
    const std::uint32_t value = value_for(op);
    std::vector<alternation::Contender> contenders;
    std::vector<alternation::Ratio> ratios;
    alternation::add_variants(
        pixels_variants(op), false, double(width) * height * bytes_per_pixel(op),
        [&f, source_offset, destination_offset, value](PixelsRun run) {
            frame_rows(f, source_offset, destination_offset, run, value)();
        },
        contenders, ratios);
    alternation::run_case(state, name, contenders, ratios, contenders.size() - 1);
}

// The public operations as a program calls them, with the one value each uses here.
void public_copy(Pixel* d, const Pixel* s, std::uint32_t n, std::uint32_t) { pixels_copy(d, s, n); }
void public_multiply(Pixel* d, const Pixel* s, std::uint32_t n, std::uint32_t) { pixels_multiply(d, s, n); }
void public_blend_scaled(Pixel* d, const Pixel* s, std::uint32_t n, std::uint32_t v)
{
    pixels_blend_scaled(d, s, n, v);
}
void public_blend(Pixel* d, const Pixel* s, std::uint32_t n, std::uint32_t) { pixels_blend(d, s, n); }
void public_blend_sparse(Pixel* d, const Pixel* s, std::uint32_t n, std::uint32_t) { pixels_blend_sparse(d, s, n); }
void public_blend_dimmed(Pixel* d, const Pixel* s, std::uint32_t n, std::uint32_t v)
{
    pixels_blend_dimmed(d, s, n, v);
}

PixelsRun public_function(PixelsOp op)
{
    switch (op) {
    case PixelsOp::copy: return public_copy;
    case PixelsOp::multiply: return public_multiply;
    case PixelsOp::blend_scaled: return public_blend_scaled;
    case PixelsOp::blend: return public_blend;
    case PixelsOp::blend_sparse: return public_blend_sparse;
    case PixelsOp::blend_dimmed: return public_blend_dimmed;
    }
    return public_copy;
}

using LibyuvOp = int (*)(const std::uint8_t*, int, const std::uint8_t*, int, std::uint8_t*, int, int, int);

// libyuv's blend or multiply of a frame's rows, in place as in register_peers.
std::function<void()> libyuv_rows(LibyuvOp op, const Pixel* source, Pixel* destination, int stride_pixels, int width,
                                   int height)
{
    return [=] {
        auto* d = reinterpret_cast<std::uint8_t*>(destination);
        op(reinterpret_cast<const std::uint8_t*>(source), stride_pixels * 4, d, stride_pixels * 4, d, stride_pixels * 4,
           width, height);
    };
}

// A pixel-run operation that does nothing, called through a pointer the compiler
// cannot see through.
[[gnu::noinline]] void do_nothing(Pixel*, const Pixel*, std::uint32_t, std::uint32_t) {}
PixelsRun volatile nothing_pointer = do_nothing;

void nothing(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t value)
{
    nothing_pointer(destination, source, count, value);
}

// Sprites: a run of the same length at the same x on every row of a canvas that
// the cache holds, canvas and image in std::vector-like buffers (16 bytes past a
// 64-byte line). Every public operation, one call per row, and libyuv's blend and
// multiply on the same rows in one call each.
void bench_sprites(benchmark::State& state, const std::string& name, std::uint32_t run, std::uint32_t x)
{
    constexpr int width = 640, height = 480;
    static Pixel* const canvas = [] {
        Pixel* p = alternation::offset_buffer<Pixel>(width * height * 4, 16);
        std::mt19937 rng(11);
        std::generate_n(p, width * height, [&] { return Pixel(rng()); });
        return p;
    }();
    static Pixel* const image = [] {
        Pixel* p = alternation::offset_buffer<Pixel>(width * height * 4, 16);
        std::mt19937 rng(13);
        std::generate_n(p, width * height, [&] { return Pixel(rng()); });
        return p;
    }();
    auto rows = [=](PixelsOp op) -> std::function<void()> {
        const PixelsRun f = public_function(op);
        const std::uint32_t value = value_for(op);
        return [=] {
            for (int y = 0; y < height; ++y)
                f(canvas + y * width + x, image + y * width + x, run, value);
        };
    };
    const double pixels = double(run) * height;
    const alternation::Contender contenders[] = {
        {"pixels_blend", pixels * 12, rows(PixelsOp::blend)},
        {"ARGBBlend", pixels * 12, libyuv_rows(libyuv::ARGBBlend, image + x, canvas + x, width, int(run), height)},
        {"pixels_multiply", pixels * 12, rows(PixelsOp::multiply)},
        {"ARGBMultiply", pixels * 12,
         libyuv_rows(libyuv::ARGBMultiply, image + x, canvas + x, width, int(run), height)},
        {"pixels_copy", pixels * 8, rows(PixelsOp::copy)},
        {"pixels_blend_scaled", pixels * 12, rows(PixelsOp::blend_scaled)},
        {"pixels_blend_sparse", pixels * 12, rows(PixelsOp::blend_sparse)},
        {"pixels_blend_dimmed", pixels * 12, rows(PixelsOp::blend_dimmed)},
        // The floor of any operation called a row at a time: the call alone, as
        // many bytes as a blend's (its GB/s the blends' at no work at all).
        {"a call per row", pixels * 12,
         [=] {
             for (int y = 0; y < height; ++y)
                 nothing(canvas + y * width + x, image + y * width + x, run, 0);
         }},
    };
    // Ahead of libyuv by a margin, and no operation slower per byte than the
    // blend; the last, where the call alone cannot reach the multiply's margin.
    const alternation::Ratio ratios[] = {{0, 1, 1.5}, {2, 3, 1.2}, {4, 0, 1.0}, {2, 0, 1.0},
                                         {5, 0, 1.0}, {6, 0, 1.0}, {7, 0, 1.0}, {8, 3, 1.2}};
    alternation::run_case(state, name, contenders, ratios);
}

// Frames beyond the caches in buffers as malloc and std::vector hand them out
// (16 bytes past a 64-byte line): the public blend and multiply row by row against
// libyuv's on the whole frame.
void bench_unaligned_4k(benchmark::State& state, const std::string& name, PixelsOp op)
{
    const OffsetFrame& f = offset_frame(4096, 2160);
    const auto* source = reinterpret_cast<const Pixel*>(f.source + 16);
    auto* destination = reinterpret_cast<Pixel*>(f.destination + 16);
    const bool blend = op == PixelsOp::blend;
    const double bytes = double(f.width) * f.height * 12;
    const LibyuvOp peer = blend ? LibyuvOp(libyuv::ARGBBlend) : LibyuvOp(libyuv::ARGBMultiply);
    const alternation::Contender contenders[] = {
        {blend ? "pixels_blend" : "pixels_multiply", bytes, frame_rows(f, 16, 16, public_function(op), 0)},
        {blend ? "ARGBBlend" : "ARGBMultiply", bytes,
         libyuv_rows(peer, source, destination, f.width, f.width, f.height)},
    };
    const alternation::Ratio ratios[] = {{0, 1, blend ? 1.2 : 1.0}};
    alternation::run_case(state, name, contenders, ratios);
}

void register_alternating()
{
    for (const std::uint32_t run : {16u, 64u, 200u, 600u})
        for (const std::uint32_t x : {0u, 1u, 3u, 13u})
            alternation::register_case("sprites/run" + std::to_string(run) + "/x" + std::to_string(x), bench_sprites,
                                       run, x)
                ->Iterations(200);
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{4096, 2160}})
        for (const PixelsOp op : PIXELS_OPS)
            for (const std::size_t s : alternation::LINE_OFFSETS)
                for (const std::size_t d : alternation::LINE_OFFSETS)
                    alternation::register_case(std::string("offsets/") + pixels_op_name(op) + "/" +
                                                   std::to_string(width) + "x" + std::to_string(height) + "/s" +
                                                   std::to_string(s) + "d" + std::to_string(d),
                                               bench_offsets, op, width, height, s, d)
                        ->Iterations(width < 1000 ? 100 : 15);
    for (const PixelsOp op : {PixelsOp::blend, PixelsOp::multiply})
        alternation::register_case(std::string("unaligned/") + pixels_op_name(op) + "/4096x2160", bench_unaligned_4k,
                                   op)
            ->Iterations(15);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::mt19937 rng(5);
    for (Frame& f : frames) {
        f.source = frame_buffer(f, rng);
        f.destination = frame_buffer(f, rng);
    }
    for (Frame& f : frames) {
        register_ours(f);
        register_peers(f);
    }
    register_alternating();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_tables(median_gbps(reporter));
    alternation::print_ratios();
    benchmark::Shutdown();
    for (Frame& f : frames) {
        std::free(f.source);
        std::free(f.destination);
    }
    return 0;
}
