// The one place that asks the CPU what it runs. Off x86 only the scalar level
// exists, or SSE2 where the compiler maps its intrinsics onto WebAssembly SIMD.
#include "cpu/cpu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::array<const char*, 4> LEVEL_NAMES = {"scalar", "sse2", "avx2", "avx512"};

struct Cpu {
    CpuLevel widest;
    bool intel;
};

Cpu ask_cpu()
{
#if defined(__x86_64__) || defined(__i386__)
    // libgcc reads CPUID in a constructor, which may not have run yet when this is
    // first used from another static initialiser.
    __builtin_cpu_init();
    Cpu cpu{CpuLevel::scalar, __builtin_cpu_is("intel") != 0};
    if (__builtin_cpu_supports("sse2"))
        cpu.widest = CpuLevel::sse2;
    if (cpu.widest == CpuLevel::sse2 && __builtin_cpu_supports("avx2"))
        cpu.widest = CpuLevel::avx2;
    if (cpu.widest == CpuLevel::avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        cpu.widest = CpuLevel::avx512;
    return cpu;
#elif defined(__wasm_simd128__)
    return {CpuLevel::sse2, false};
#else
    return {CpuLevel::scalar, false};
#endif
}

const Cpu& cpu()
{
    static const Cpu asked = ask_cpu();
    return asked;
}

CpuLevel capped()
{
    const char* asked = std::getenv("MORVAIN_CPU");
    CpuLevel level = cpu().widest;
    if (!cpu_cap(asked, cpu().widest, &level))
        std::fprintf(stderr, "MORVAIN_CPU=\"%s\" is none of scalar, sse2, avx2, avx512: ignored\n", asked);
    return level;
}

}  // namespace

bool cpu_supports(CpuLevel level)
{
    return level <= cpu().widest;
}

CpuLevel cpu_level()
{
    static const CpuLevel level = capped();
    return level;
}

bool cpu_cap(const char* asked, CpuLevel widest, CpuLevel* level)
{
    *level = widest;
    if (!asked || !*asked)
        return true;
    for (std::size_t i = 0; i < LEVEL_NAMES.size(); ++i)
        if (std::strcmp(asked, LEVEL_NAMES[i]) == 0) {
            *level = std::min(widest, CpuLevel(i));
            return true;
        }
    return false;
}

bool cpu_is_intel()
{
    return cpu().intel;
}
