// The CPU level and its cap: how MORVAIN_CPU is read, and that the process's own
// picks stay within it (ctest runs this and the converter, blend, golden-frame and
// screen tests again with the cap at scalar and at sse2).
#include <gtest/gtest.h>

#include <cstdlib>

#include "cpu/cpu.h"
#include "demo/scene/scene_variants.h"

namespace {

TEST(CpuCap, NamesCapTheLevelAndNothingElseDoes)
{
    const struct {
        const char* asked;
        CpuLevel widest;
        bool known;
        CpuLevel expected;
    } cases[] = {
        {nullptr, CpuLevel::avx512, true, CpuLevel::avx512},
        {"", CpuLevel::avx2, true, CpuLevel::avx2},
        {"scalar", CpuLevel::avx512, true, CpuLevel::scalar},
        {"sse2", CpuLevel::avx512, true, CpuLevel::sse2},
        {"avx2", CpuLevel::avx512, true, CpuLevel::avx2},
        {"avx512", CpuLevel::avx512, true, CpuLevel::avx512},
        {"avx512", CpuLevel::avx2, true, CpuLevel::avx2},  // a cap never widens
        {"avx2", CpuLevel::sse2, true, CpuLevel::sse2},
        {"AVX2", CpuLevel::avx512, false, CpuLevel::avx512},  // names are lower case
        {"avx", CpuLevel::avx2, false, CpuLevel::avx2},
        {"sse2 ", CpuLevel::avx2, false, CpuLevel::avx2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "(unset)");
        CpuLevel level = CpuLevel::scalar;
        EXPECT_EQ(cpu_cap(c.asked, c.widest, &level), c.known);
        EXPECT_EQ(level, c.expected);
    }
}

TEST(CpuCap, ProcessLevelAndPicksFollowTheEnvironment)
{
    CpuLevel widest = CpuLevel::scalar;
    for (CpuLevel level : {CpuLevel::sse2, CpuLevel::avx2, CpuLevel::avx512})
        if (cpu_supports(level))
            widest = level;
    CpuLevel expected = widest;
    cpu_cap(std::getenv("MORVAIN_CPU"), widest, &expected);
    EXPECT_EQ(cpu_level(), expected) << "MORVAIN_CPU=" << (std::getenv("MORVAIN_CPU") ? std::getenv("MORVAIN_CPU") : "");

    // Every level has its render loop, picked at that level; only the scatter loop
    // waits for an Intel core.
    const CpuLevel loop_level = cpu_level() == CpuLevel::avx512 && !cpu_is_intel() ? CpuLevel::avx2 : cpu_level();
    for (const SceneDrawVariant& variant : scene_draw_variants()) {
        if (variant.run == scene_picked_draw_run()) {
            EXPECT_EQ(variant.level, loop_level) << variant.name;
        }
    }
}

}  // namespace
