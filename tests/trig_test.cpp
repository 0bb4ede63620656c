/*
 * Checks the sine and cosine tables that build_trig_tables fills against chosen entries and a
 * bound, and scene_angle_index against times across the whole int32 range, negative ones included.
 */
#include <gtest/gtest.h>

#include "demo/scene/scene.h"

namespace {

TEST(TrigTables, TellingEntries)
{
    build_trig_tables();
    const struct {
        int i;
        std::int32_t sine, cosine;
    } cases[] = {
        {0, 0, 65536},         {1, 50, 65535},        {1024, 46340, 46340},  {2048, 65535, 0},
        {3072, 46340, -46340}, {4096, 0, -65535},     {5120, -46340, -46340}, {6144, -65535, 0},
        {7168, -46341, 46340}, {8191, -50, 65535},    {8192, 0, 65535},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sin_table[c.i], c.sine) << c.i;
        EXPECT_EQ(cos_table[c.i], c.cosine) << c.i;
    }
    // Only cosine 0 reaches a magnitude of 65536.
    for (int i = 1; i < TRIG_ENTRIES; ++i) {
        ASSERT_LE(std::abs(sin_table[i]), 65535) << i;
        ASSERT_LE(std::abs(cos_table[i]), 65535) << i;
    }
}

// The cases expect the low 13 bits of the time: 1000000 gives 576, -1 and -8193 give 8191; as 2^31
// is a multiple of 8192, INT32_MAX to INT32_MIN steps from 8191 to 0 like any millisecond.
TEST(TrigTables, AngleIndexOfAnyTime)
{
    const struct {
        int time_ms, index;
    } cases[] = {
        {0, 0}, {8191, 8191}, {8192, 0}, {1000000, 1000000 % 8192},
        // Past 2^31 ms the clock reads negative; the turn goes on without a jump.
        {INT32_MAX, 8191}, {INT32_MIN, 0}, {-1, 8191}, {-8192, 0}, {-8193, 8191},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene_angle_index(c.time_ms), c.index) << c.time_ms;
}

}  // namespace
