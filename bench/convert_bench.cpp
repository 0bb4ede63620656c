// Each converter on frames from 640 x 480 to 4096 x 2160, row by row as the display
// calls it, against memcpy of the same frame, its scalar reference, each of its
// variants and the established libraries doing the same format (libyuv, pixman,
// SDL2). Every iteration times all of them once, in rotating order, so the
// machine's load falls on all alike (bench/alternation.h); the figures are
// medians. A markdown summary follows Google Benchmark's own output. The cases
// named offsets/, unaligned/ and canvas/ take buffers as programs have them (off a
// 64-byte line); a table of their ratios, each beside its bound, ends the output.
#define SDL_MAIN_HANDLED  // the benchmark keeps its own main
#include <SDL.h>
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

#include <benchmark/benchmark.h>

#include "bench/alternation.h"
#include "display/convert.h"
#include "display/convert_variants.h"

namespace {

struct Frame {
    int width, height;
};

// The demo's canvas, larger screens around STREAM_MIN_BYTES, and a frame
// far beyond the caches.
constexpr Frame FRAMES[] = {{640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {4096, 2160}};

// Each format's bit count and masks, in convert_formats' order, for the display's choice.
constexpr std::uint32_t FORMAT_MASKS[][4] = {
    {32, 0xFF0000, 0xFF00, 0xFF}, {32, 0xFF, 0xFF00, 0xFF0000}, {24, 0xFF0000, 0xFF00, 0xFF},
    {24, 0xFF, 0xFF00, 0xFF0000}, {16, 0xF800, 0x7E0, 0x1F},    {16, 0x1F, 0x7E0, 0xF800},
    {16, 0x7C00, 0x3E0, 0x1F},    {16, 0x1F, 0x3E0, 0x7C00},
};

// The peers' names for our formats; 0 or an empty name where a library has none.
struct PeerFormats {
    const char* libyuv;
    pixman_format_code_t pixman;
    SDL_PixelFormatEnum sdl;
};

const PeerFormats peer_formats[] = {
    {"ARGBCopy", PIXMAN_a8r8g8b8, SDL_PIXELFORMAT_ARGB8888},        // xrgb8888
    {"ARGBToABGR", PIXMAN_x8b8g8r8, SDL_PIXELFORMAT_XBGR8888},      // xbgr8888
    {"ARGBToRGB24", PIXMAN_r8g8b8, SDL_PIXELFORMAT_BGR24},          // rgb888: bytes b, g, r
    {"ARGBToRAW", PIXMAN_b8g8r8, SDL_PIXELFORMAT_RGB24},            // bgr888: bytes r, g, b
    {"ARGBToRGB565", PIXMAN_r5g6b5, SDL_PIXELFORMAT_RGB565},        // rgb565
    {nullptr, PIXMAN_b5g6r5, SDL_PIXELFORMAT_BGR565},               // bgr565
    {"ARGBToARGB1555", PIXMAN_x1r5g5b5, SDL_PIXELFORMAT_XRGB1555},  // rgb555
    {nullptr, PIXMAN_x1b5g5r5, SDL_PIXELFORMAT_XBGR1555},           // bgr555
};

using LibyuvConvert = int (*)(const std::uint8_t*, int, std::uint8_t*, int, int, int);

LibyuvConvert libyuv_function(std::size_t format)
{
    switch (format) {
    case 0: return libyuv::ARGBCopy;
    case 1: return libyuv::ARGBToABGR;
    case 2: return libyuv::ARGBToRGB24;
    case 3: return libyuv::ARGBToRAW;
    case 4: return libyuv::ARGBToRGB565;
    case 6: return libyuv::ARGBToARGB1555;
    default: return nullptr;
    }
}

enum class Kind { baseline, scalar, ours, variant, peer };

struct Contender {
    std::string name;
    Kind kind;
    std::function<void()> run;
    std::string exactness;  // peers only
};

Pixel* aligned_pixels(std::size_t count)
{
    return static_cast<Pixel*>(std::aligned_alloc(64, (count * 4 + 63) / 64 * 64));
}

struct FrameMemory {
    Pixel* source = nullptr;
    std::uint8_t* destination = nullptr;
    std::uint8_t* reference = nullptr;  // also the presenter's copy of the surface
};

// One set of buffers per frame size for the whole run.
FrameMemory& memory_for(Frame frame)
{
    static std::map<int, FrameMemory> all;
    FrameMemory& m = all[frame.width];
    if (!m.source) {
        const std::size_t pixels = std::size_t(frame.width) * frame.height;
        m.source = aligned_pixels(pixels);
        m.destination = reinterpret_cast<std::uint8_t*>(aligned_pixels(pixels));
        m.reference = reinterpret_cast<std::uint8_t*>(aligned_pixels(pixels));
        std::mt19937 random(12345);
        std::generate(m.source, m.source + pixels, random);
    }
    return m;
}

void convert_frame(Converter convert, const Pixel* source, std::uint8_t* destination, Frame frame,
                   std::uint32_t bytes_per_pixel)
{
    const std::size_t pitch = std::size_t(frame.width) * bytes_per_pixel;
    for (int y = 0; y < frame.height; ++y)
        convert(source + std::size_t(y) * frame.width, destination + y * pitch, std::uint32_t(frame.width));
}

// Whether a peer writes our bytes: on random Pixels, or only once alpha is 0
// (as in the demo's canvas), or not at all; and whether it writes every byte.
std::string exactness(const std::function<void()>& peer, const ConvertFormat& format, Frame frame, FrameMemory& m)
{
    const std::size_t pixels = std::size_t(frame.width) * frame.height;
    const std::size_t bytes = pixels * format.bytes_per_pixel;
    std::vector<std::uint8_t> over_zeros(bytes);
    auto agrees = [&] {
        convert_frame(format.variants[0].run, m.source, m.reference, frame, format.bytes_per_pixel);
        std::memset(m.destination, 0x00, bytes);
        peer();
        std::copy(m.destination, m.destination + bytes, over_zeros.begin());
        std::memset(m.destination, 0xFF, bytes);
        peer();
        // a byte that follows the fill rather than the Pixels was never written
        if (!std::equal(over_zeros.begin(), over_zeros.end(), m.destination))
            return std::string("differs: leaves bytes unwritten");
        return std::string(std::memcmp(m.reference, m.destination, bytes) ? "differs" : "exact");
    };
    const std::string verdict = agrees();
    if (verdict != "differs")
        return verdict;
    std::vector<Pixel> saved(m.source, m.source + pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        m.source[i] &= 0xFFFFFF;
    const bool alpha_zero = agrees() == "exact";
    std::copy(saved.begin(), saved.end(), m.source);
    return alpha_zero ? "exact when alpha is 0" : verdict;
}

// Every timing of one format on one frame, over all repetitions.
struct Timings {
    std::string format;
    Frame frame;
    std::vector<Contender> contenders;  // their run functions are gone once the benchmark ends
    std::vector<double> bytes;
    std::vector<std::vector<double>> seconds;
};

std::map<std::pair<int, std::size_t>, Timings> timings;  // by frame width, then format

struct Figures {
    double ours = 0, memcpy = 0, scalar = 0, best_peer = 0;
    std::string best_peer_name;
    std::vector<std::pair<std::string, double>> all;  // every contender's GB/s
};

Figures figures(const Timings& t)
{
    Figures r;
    for (std::size_t c = 0; c < t.contenders.size(); ++c) {
        const double gbs = t.bytes[c] / alternation::median(t.seconds[c]) / 1e9;
        r.all.emplace_back(t.contenders[c].name, gbs);
        switch (t.contenders[c].kind) {
        case Kind::baseline: r.memcpy = gbs; break;
        case Kind::scalar: r.scalar = gbs; break;
        case Kind::ours: r.ours = gbs; break;
        case Kind::variant: break;
        case Kind::peer:
            if (gbs > r.best_peer) {
                r.best_peer = gbs;
                r.best_peer_name = t.contenders[c].name;
            }
            break;
        }
    }
    return r;
}

void bench_format(benchmark::State& state, std::size_t f, Frame frame)
{
    const ConvertFormat& format = convert_formats()[f];
    const PeerFormats& peer = peer_formats[f];
    FrameMemory& m = memory_for(frame);
    const int w = frame.width, h = frame.height;
    const auto bpp = format.bytes_per_pixel;
    const int pitch = int(w * bpp);
    const std::size_t frame_bytes = std::size_t(w) * h * 4;

    std::vector<Contender> contenders;
    contenders.push_back({"memcpy", Kind::baseline, [&] { std::memcpy(m.destination, m.source, frame_bytes); }, {}});
    // Ours: what the display picks for a frame of this size.
    const auto* masks = FORMAT_MASKS[f];
    const Converter picked =
        request_frame_converter(masks[0], masks[1], masks[2], masks[3], std::uint64_t(w) * std::uint64_t(h));
    contenders.push_back({"ours", Kind::ours, [&m, picked, frame, bpp] { convert_frame(picked, m.source, m.destination, frame, bpp); }, {}});
    // The peers take the frame in one call, and libyuv runs a frame whose rows
    // touch as one long row; so can ours, though the display calls it per row.
    contenders.push_back({"ours, frame as one row", Kind::variant,
                          [&] { format.convert(m.source, m.destination, std::uint32_t(w) * std::uint32_t(h)); }, {}});
    for (const ConvertVariant& path : format.variants)
        if (cpu_supports(path.level))
            contenders.push_back({path.name, path.run == format.variants[0].run ? Kind::scalar : Kind::variant,
                                  [&m, &path, frame, bpp] { convert_frame(path.run, m.source, m.destination, frame, bpp); },
                                  {}});
    // Streaming stores only pay if what follows does not want the frame in cache:
    // the presenter reads the surface right after, so time that read too.
    const std::size_t surface_bytes = std::size_t(w) * h * bpp;
    for (const ConvertVariant& path : format.variants)
        if (cpu_supports(path.level) && path.streams) {
            contenders.push_back({"ours + read", Kind::variant,
                                  [&] {
                                      convert_frame(picked, m.source, m.destination, frame, bpp);
                                      std::memcpy(m.reference, m.destination, surface_bytes);
                                  },
                                  {}});
            contenders.push_back({std::string(path.name) + " + read", Kind::variant,
                                  [&m, &path, frame, bpp, surface_bytes] {
                                      convert_frame(path.run, m.source, m.destination, frame, bpp);
                                      std::memcpy(m.reference, m.destination, surface_bytes);
                                  },
                                  {}});
        }
    if (LibyuvConvert convert = libyuv_function(f))
        contenders.push_back({std::string("libyuv ") + peer.libyuv, Kind::peer,
                              [&m, convert, w, h, pitch] {
                                  convert(reinterpret_cast<const std::uint8_t*>(m.source), w * 4, m.destination, pitch, w, h);
                              },
                              {}});
    pixman_image_t* const pixman_source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, m.source, w * 4);
    pixman_image_t* const pixman_destination =
        pixman_image_create_bits(peer.pixman, w, h, reinterpret_cast<std::uint32_t*>(m.destination), pitch);
    contenders.push_back({"pixman", Kind::peer,
                          [=] {
                              pixman_image_composite32(PIXMAN_OP_SRC, pixman_source, nullptr, pixman_destination, 0, 0, 0,
                                                       0, 0, 0, w, h);
                          },
                          {}});
    contenders.push_back({"SDL2", Kind::peer,
                          [&m, &peer, w, h, pitch] {
                              SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, m.source, w * 4, peer.sdl, m.destination,
                                                pitch);
                          },
                          {}});
    for (Contender& c : contenders)
        if (c.kind == Kind::peer)
            c.exactness = exactness(c.run, format, frame, m);

    for (Contender& c : contenders)  // warm the caches and the libraries' own set-up
        c.run();
    Timings& t = timings[{frame.width, f}];
    if (t.contenders.empty()) {
        t.format = format.name;
        t.frame = frame;
        for (const Contender& c : contenders) {
            t.contenders.push_back({c.name, c.kind, {}, c.exactness});
            t.bytes.push_back(double(w) * h * (c.kind == Kind::baseline ? 8 : 4 + bpp));
        }
        t.seconds.resize(contenders.size());
    }
    std::vector<alternation::Contender> timed;
    std::size_t own = 0;
    for (const Contender& c : contenders) {
        if (c.kind == Kind::ours)
            own = timed.size();
        timed.push_back({c.name, 0, c.run});
    }
    const std::vector<std::vector<double>> seconds = alternation::alternate(state, timed, own);
    pixman_image_unref(pixman_source);
    pixman_image_unref(pixman_destination);

    Timings run = t;
    run.seconds = seconds;
    const Figures r = figures(run);
    state.counters["GB/s"] = r.ours;
    state.counters["x_memcpy"] = r.ours / r.memcpy;
    state.counters["x_scalar"] = r.ours / r.scalar;
    state.counters["x_best_peer"] = r.ours / r.best_peer;
    for (std::size_t c = 0; c < seconds.size(); ++c)
        t.seconds[c].insert(t.seconds[c].end(), seconds[c].begin(), seconds[c].end());
}

// Source and destination with room for any of LINE_OFFSETS, one pair per frame
// size for the whole run.
struct OffsetMemory {
    std::uint8_t* source = nullptr;
    std::uint8_t* destination = nullptr;
};

OffsetMemory& offset_memory(Frame frame)
{
    static std::map<int, OffsetMemory> all;
    OffsetMemory& m = all[frame.width];
    if (!m.source) {
        const std::size_t pixels = std::size_t(frame.width) * frame.height;
        m.source = alternation::offset_buffer<std::uint8_t>(pixels * 4 + 64, 0);
        m.destination = alternation::offset_buffer<std::uint8_t>(pixels * 4 + 64, 0);
        std::mt19937 random(12345);
        std::generate_n(reinterpret_cast<Pixel*>(m.source), pixels, random);
    }
    return m;
}

std::string frame_name(Frame frame)
{
    return std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

// Programs' canvases and the surfaces they lock start wherever their allocator
// put them: every vector variant of a format at one pair of offsets, the surface's
// pitch its width's bytes, against the narrower variants.
void bench_offsets(benchmark::State& state, const std::string& name, std::size_t f, Frame frame,
                   std::size_t source_offset, std::size_t destination_offset)
{
    const ConvertFormat& format = convert_formats()[f];
    OffsetMemory& m = offset_memory(frame);
    const Pixel* source = reinterpret_cast<const Pixel*>(m.source + source_offset);
    std::uint8_t* destination = m.destination + destination_offset;
    const std::uint32_t bpp = format.bytes_per_pixel;
    std::vector<alternation::Contender> contenders;
    std::vector<alternation::Ratio> ratios;
    // Streaming pays only beyond the caches, where the display would pick it.
    alternation::add_variants(
        format.variants, frame.width > 2000, double(frame.width) * frame.height * (4 + bpp),
        [=](ConvertRow* run) { convert_frame(run, source, destination, frame, bpp); }, contenders, ratios);
    alternation::run_case(state, name, contenders, ratios, contenders.size() - 1);
}

// A frame as the display converts it (request_frame_converter's pick, row by row)
// against memcpy of the frame from the same source into the same destination.
void bench_picked(benchmark::State& state, const std::string& name, std::size_t f, Frame frame, const Pixel* source,
                  std::uint8_t* destination)
{
    const ConvertFormat& format = convert_formats()[f];
    const auto* masks = FORMAT_MASKS[f];
    const std::uint64_t pixels = std::uint64_t(frame.width) * std::uint64_t(frame.height);
    const Converter picked = request_frame_converter(masks[0], masks[1], masks[2], masks[3], pixels);
    const std::uint32_t bpp = format.bytes_per_pixel;
    const alternation::Contender contenders[] = {
        {"ours", double(pixels) * (4 + bpp), [=] { convert_frame(picked, source, destination, frame, bpp); }},
        {"memcpy", double(pixels) * 8, [=] { std::memcpy(destination, source, pixels * 4); }},
    };
    const alternation::Ratio ratios[] = {{0, 1, 0.95}};
    alternation::run_case(state, name, contenders, ratios);
}

// Frames beyond the caches in buffers as malloc and std::vector hand them out,
// 16 bytes past a 64-byte line.
void bench_unaligned_4k(benchmark::State& state, const std::string& name, std::size_t f)
{
    constexpr Frame frame{4096, 2160};
    OffsetMemory& m = offset_memory(frame);
    bench_picked(state, name, f, frame, reinterpret_cast<const Pixel*>(m.source + 16), m.destination + 16);
}

// The demo's case: its canvas malloc'd, the surface 16 bytes past a 64-byte line.
void bench_canvas(benchmark::State& state, const std::string& name, std::size_t f)
{
    constexpr Frame frame{640, 480};
    constexpr std::size_t pixels = std::size_t(frame.width) * frame.height;
    static Pixel* const canvas = [] {
        auto* p = static_cast<Pixel*>(std::malloc(pixels * 4));
        std::mt19937 random(12345);
        std::generate_n(p, pixels, random);
        return p;
    }();
    static std::uint8_t* const surface = alternation::offset_buffer<std::uint8_t>(pixels * 4, 16);
    state.SetLabel("canvas at +" + std::to_string(reinterpret_cast<std::uintptr_t>(canvas) % 64));
    bench_picked(state, name, f, frame, canvas, surface);
}

void print_summary()
{
    auto timed = [](int width) {
        return std::any_of(timings.begin(), timings.end(),
                           [&](const auto& t) { return t.second.frame.width == width; });
    };
    for (const Frame frame : FRAMES) {
        if (!timed(frame.width))
            continue;
        std::printf("\n%d x %d, GB/s of source + destination bytes (medians):\n\n", frame.width, frame.height);
        std::printf("| format | GB/s | x memcpy | x scalar | x best peer | best peer |\n");
        std::printf("|---|---:|---:|---:|---:|---|\n");
        for (const auto& [name, t] : timings)
            if (t.frame.width == frame.width) {
                const Figures r = figures(t);
                std::printf("| %s | %.1f | %.2f | %.1f | %.2f | %s |\n", t.format.c_str(), r.ours, r.ours / r.memcpy,
                            r.ours / r.scalar, r.ours / r.best_peer, r.best_peer_name.c_str());
            }
        std::printf("\nEvery contender, GB/s:\n\n");
        for (const auto& [name, t] : timings)
            if (t.frame.width == frame.width) {
                std::printf("- %s:", t.format.c_str());
                for (const auto& [contender, gbs] : figures(t).all)
                    std::printf(" %s %.1f;", contender.c_str(), gbs);
                std::printf("\n");
            }
    }
    if (!timed(FRAMES[0].width))
        return;
    std::printf("\nPeers against our bytes (on random Pixels; else on Pixels with alpha 0):\n\n");
    for (const auto& [name, t] : timings) {
        if (t.frame.width != FRAMES[0].width)
            continue;
        std::printf("- %s:", t.format.c_str());
        for (const Contender& c : t.contenders)
            if (c.kind == Kind::peer)
                std::printf(" %s %s;", c.name.c_str(), c.exactness.c_str());
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const Frame frame : FRAMES)
        for (std::size_t f = 0; f < convert_formats().size(); ++f) {
            const std::string name = std::string("convert/") + convert_formats()[f].name + "/" +
                                     std::to_string(frame.width) + "x" + std::to_string(frame.height);
            benchmark::RegisterBenchmark(name.c_str(), bench_format, f, frame)
                ->UseManualTime()
                ->Iterations(frame.width < 1000 ? 300 : frame.width < 3000 ? 40 : 15)
                ->Unit(benchmark::kMicrosecond);
        }
    for (const Frame frame : {Frame{640, 480}, Frame{4096, 2160}})
        for (std::size_t f = 0; f < convert_formats().size(); ++f)
            for (const std::size_t s : alternation::LINE_OFFSETS)
                for (const std::size_t d : alternation::LINE_OFFSETS) {
                    const std::string name = std::string("offsets/") + convert_formats()[f].name + "/" +
                                             frame_name(frame) + "/s" + std::to_string(s) + "d" + std::to_string(d);
                    alternation::register_case(name, bench_offsets, f, frame, s, d)
                        ->Iterations(frame.width < 1000 ? 100 : 15);
                }
    for (std::size_t f = 0; f < convert_formats().size(); ++f) {
        const std::string format = convert_formats()[f].name;
        alternation::register_case("unaligned/" + format + "/4096x2160", bench_unaligned_4k, f)->Iterations(15);
        alternation::register_case("canvas/" + format + "/640x480", bench_canvas, f)->Iterations(300);
    }
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    alternation::print_ratios();
    benchmark::Shutdown();
    return 0;
}
