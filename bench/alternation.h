// Timing contenders side by side: every iteration of a benchmark runs each of them
// once, in an order that rotates from one iteration to the next, so the load of a
// shared machine falls on all alike; the figures are medians, and ratios are taken
// only between figures of the same benchmark. Each case also keeps its ratios with
// the bound each should meet, for the table printed after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cpu/variant.h"

namespace alternation {

struct Contender {
    std::string name;
    double bytes;  // read plus written by one run
    std::function<void()> run;
};

// The median of some timings (upper median on an even count).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Seconds of each contender, one per iteration of state. The benchmark's own time
// is that of contenders[timed]. With warm, each timed run follows an untimed one
// of the same contender, so that it finds the caches as its own last run left them
// (as from one frame to the next), not as its predecessor did: streaming stores,
// for one, leave them empty.
inline std::vector<std::vector<double>> alternate(benchmark::State& state, std::span<const Contender> contenders,
                                                  std::size_t timed = 0, bool warm = true)
{
    std::vector<std::vector<double>> seconds(contenders.size());
    std::size_t turn = 0;
    for (auto _ : state) {
        double own = 0;
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const std::size_t c = (k + turn) % contenders.size();
            if (warm)
                contenders[c].run();
            const auto start = std::chrono::steady_clock::now();
            contenders[c].run();
            benchmark::ClobberMemory();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds[c].push_back(s);
            if (c == timed)
                own = s;
        }
        ++turn;
        state.SetIterationTime(own);
    }
    return seconds;
}

// Bytes per second of contender ours over that of other, which should be at least
// bound. With ties, a ratio below the bound still counts as met when the rounds
// cannot tell the two apart: the ratios of the rounds, each of two runs side by
// side, lie on both sides of the bound in at least a quarter of the rounds each.
struct Ratio {
    std::size_t ours, other;
    double bound;
    bool ties = false;
};

// Every timing of one case over all its runs (repetitions add to it).
struct Case {
    std::string name;
    std::vector<std::string> contenders;
    std::vector<double> bytes;
    std::vector<std::vector<double>> seconds;
    std::vector<Ratio> ratios;

    double gbps(std::size_t c) const { return bytes[c] / median(seconds[c]) / 1e9; }

    // Whether ours met the bound: by the medians, or as a tie (see Ratio).
    const char* verdict(const Ratio& r) const
    {
        if (gbps(r.ours) >= r.bound * gbps(r.other))
            return "yes";
        if (!r.ties)
            return "**no**";
        std::vector<double> rounds;
        for (std::size_t k = 0; k < seconds[r.ours].size() && k < seconds[r.other].size(); ++k)
            rounds.push_back(bytes[r.ours] / seconds[r.ours][k] / (bytes[r.other] / seconds[r.other][k]));
        std::sort(rounds.begin(), rounds.end());
        const std::size_t above = std::size_t(rounds.end() - std::lower_bound(rounds.begin(), rounds.end(), r.bound));
        return above * 4 >= rounds.size() ? "tie" : "**no**";
    }
};

inline std::vector<Case>& cases()
{
    static std::vector<Case> all;  // in the order they ran
    return all;
}

inline std::string counter_name(const std::string& ours, const std::string& other)
{
    return ours + "/" + other;
}

// Times the contenders in alternation, adds the timings to the case's record and
// sets a counter per ratio (this run's medians) and GB/s of the timed contender.
inline void run_case(benchmark::State& state, const std::string& name, std::span<const Contender> contenders,
                     std::span<const Ratio> ratios, std::size_t timed = 0, bool warm = true)
{
    const std::vector<std::vector<double>> seconds = alternate(state, contenders, timed, warm);
    auto gbps = [&](std::size_t c) { return contenders[c].bytes / median(seconds[c]) / 1e9; };
    state.counters["GB/s"] = gbps(timed);
    for (const Ratio& r : ratios)
        state.counters[counter_name(contenders[r.ours].name, contenders[r.other].name)] = gbps(r.ours) / gbps(r.other);

    auto it = std::find_if(cases().begin(), cases().end(), [&](const Case& c) { return c.name == name; });
    if (it == cases().end()) {
        Case c{name, {}, {}, std::vector<std::vector<double>>(contenders.size()), {ratios.begin(), ratios.end()}};
        for (const Contender& k : contenders) {
            c.contenders.push_back(k.name);
            c.bytes.push_back(k.bytes);
        }
        cases().push_back(std::move(c));
        it = cases().end() - 1;
    }
    for (std::size_t c = 0; c < seconds.size(); ++c)
        it->seconds[c].insert(it->seconds[c].end(), seconds[c].begin(), seconds[c].end());
}

// Registers a case timed by run_case: function(state, name, args...).
template <class Function, class... Args>
benchmark::internal::Benchmark* register_case(const std::string& name, Function function, Args... args)
{
    return benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { function(state, name, args...); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

// The table of every ratio of every case that ran, with its bound, and how many
// were met.
inline void print_ratios()
{
    if (cases().empty())
        return;
    static constexpr const char* LEVELS[] = {"scalar", "sse2", "avx2", "avx512"};
    std::printf("\nRatios of bytes per second (read + written), medians of contenders timed in alternation; "
                "the public functions pick within %s:\n\n",
                LEVELS[int(cpu_level())]);
    std::printf("| case | ours | GB/s | contender | GB/s | ratio | bound | met |\n");
    std::printf("|---|---|---:|---|---:|---:|---:|---|\n");
    int met = 0, tied = 0, all = 0;
    for (const Case& c : cases())
        for (const Ratio& r : c.ratios) {
            const double ours = c.gbps(r.ours), other = c.gbps(r.other);
            const std::string verdict = c.verdict(r);
            met += verdict == "yes";
            tied += verdict == "tie";
            ++all;
            std::printf("| %s | %s | %.1f | %s | %.1f | %.2f | %.2f | %s |\n", c.name.c_str(),
                        c.contenders[r.ours].c_str(), ours, c.contenders[r.other].c_str(), other, ours / other, r.bound,
                        verdict.c_str());
        }
    std::printf("\n%d of %d bounds met, %d more as ties within the rounds' spread.\n", met, all, tied);
}

// A buffer of bytes whose start lies offset bytes past a 64-byte line, as malloc
// and std::vector hand them out (16 bytes off) or a sprite's x places it. Freed
// with free_offset.
template <class T>
T* offset_buffer(std::size_t bytes, std::size_t offset)
{
    auto* base = static_cast<std::uint8_t*>(std::aligned_alloc(64, (bytes + offset + 63) / 64 * 64 + 64));
    return reinterpret_cast<T*>(base + offset);
}

// Where a buffer may start past a 64-byte line: on it, one Pixel off, where malloc
// and std::vector put it, one Pixel short of the next line.
inline constexpr std::size_t LINE_OFFSETS[] = {0, 4, 16, 52};

// Each vector variant that runs here (the scalar formula left out; streaming ones
// only if streaming), as contenders doing run_frame(variant.run), each with a
// ratio against the widest narrower variant that keeps ordinary stores: a wider
// loop should never be the slower one.
template <class Function, class RunFrame>
void add_variants(std::span<const CpuVariant<Function>> variants, bool streaming, double bytes, RunFrame run_frame,
                  std::vector<Contender>& contenders, std::vector<Ratio>& ratios)
{
    std::vector<std::pair<CpuLevel, std::size_t>> plain;  // level and index of each non-streaming contender
    for (const CpuVariant<Function>& v : variants) {
        if (v.level == CpuLevel::scalar || !cpu_supports(v.level) || (v.streams && !streaming))
            continue;
        const std::size_t index = contenders.size();
        contenders.push_back({v.name, bytes, [run_frame, run = v.run] { run_frame(run); }});
        std::size_t narrower = index;
        for (const auto& [level, c] : plain)
            if (level < v.level)
                narrower = c;
        if (narrower != index)
            ratios.push_back({index, narrower, 1.0, true});
        if (!v.streams)
            plain.emplace_back(v.level, index);
    }
}

template <class T>
void free_offset(T* buffer, std::size_t offset)
{
    std::free(reinterpret_cast<std::uint8_t*>(buffer) - offset);
}

}  // namespace alternation
