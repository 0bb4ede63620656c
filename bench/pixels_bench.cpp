// The pixel-run operations against their scalar references, memcpy and the pixel
// libraries doing comparable work, on frames from 640 x 480 to a 4096 x 2160 one
// that no cache holds. Prints GB/s (bytes read plus bytes written) and, at the
// end, a table of medians and ratios taken from this one run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_tables(median_gbps(reporter));
    benchmark::Shutdown();
    for (Frame& f : frames) {
        std::free(f.source);
        std::free(f.destination);
    }
    return 0;
}
