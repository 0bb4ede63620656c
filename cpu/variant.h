// One record and one picker for every family of vector variants (converters,
// pixel runs, the scene's lighting and renderer): a family lists its variants
// scalar first, widest last, and the public function runs what cpu_pick chooses.
#pragma once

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
