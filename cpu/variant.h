// One record and one picker for every family of vector variants (converters,
// pixel runs, the scene's lighting and renderer): a family lists its variants
// scalar first, widest last, and the public function runs what cpu_pick chooses.
#pragma once

#include <atomic>
#include <span>

#include "cpu/cpu.h"

template <class Function>
struct CpuVariant {
    const char* name;
    Function* run;
    CpuLevel level;        // the instruction set it needs: cpu_supports(level) says whether it runs here
    bool streams = false;  // stores past the cache: only for work larger than the caches
};

// The last variant within ceiling, streaming ones only when streaming is asked
// for (a streaming variant follows the ordinary one of its level); the first
// variant, the scalar formula, when none is.
template <class Function>
Function* cpu_pick(std::span<const CpuVariant<Function>> variants, CpuLevel ceiling = cpu_level(),
                   bool streaming = false)
{
    Function* best = variants.front().run;
    for (const CpuVariant<Function>& variant : variants)
        if (variant.level <= ceiling && (streaming || !variant.streams))
            best = variant.run;
    return best;
}

// What a family's public function calls through: the first call picks with
// cpu_pick over Variants() and keeps the pick, later calls jump straight to it (a
// relaxed load and an indirect jump: runs of a few Pixels are called a row at a
// time). The pointer starts at first, a constant, so that a call from any static
// initialiser finds it set; threads racing on the first call store the same pick.
template <class Function, auto Variants>
struct CpuPicked;

template <class R, class... A, auto Variants>
struct CpuPicked<R(A...), Variants> {
    static R first(A... a)
    {
        R (*const run)(A...) = cpu_pick(Variants());
        now.store(run, std::memory_order_relaxed);
        return run(a...);
    }
    static inline std::atomic<R (*)(A...)> now{first};
};

// Calls the pick of a CpuPicked.
template <class Picked, class... A>
[[gnu::always_inline]] inline auto cpu_call(A... a)
{
    return Picked::now.load(std::memory_order_relaxed)(a...);
}
