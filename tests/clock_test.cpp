// The clock against the scripted platform's counter: the wrap, the fixed clock
// and its settings from the environment.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>

#include "demo/scene/scene.h"
#include "fake_platform/fake_platform.h"
#include "runtime/clock.h"

namespace {

// The counter starts at 0xFFFFFF00 and wraps past zero; each reading is the unsigned difference
// from the start, e.g. 0x000000FF - 0xFFFFFF00 = 0x1FF.
TEST(Clock, CountsFromItsStartAcrossTheCounterWrap)
{
    fake::reset();
    // The first time is taken by clock_start, the rest one per clock_elapsed call.
    fake::script_times({0xFFFFFF00u, 0xFFFFFF00u, 0x000000FFu, 0x7FFFFEFFu, 0x7FFFFF00u});
    clock_start();
    EXPECT_EQ(clock_elapsed(), 0);
    EXPECT_EQ(clock_elapsed(), 0x1FF);
    EXPECT_EQ(clock_elapsed(), INT_MAX);  // 2^31 - 1 ms
    // 0x7FFFFF00 - 0xFFFFFF00 = 0x80000000, which as an int is INT_MIN.
    EXPECT_EQ(clock_elapsed(), INT_MIN);  // from 2^31 ms on the value is negative...
    EXPECT_EQ(scene_angle_index(INT_MIN), 0);  // ...and the angle still follows the counter
}

// The counter is scripted only at 5000, yet readings go up in steps of 40; the fourth (120) is cut
// to the stop, 100.
TEST(Clock, FixedStepsOncePerReadingFromItsStartAndHoldsAtItsStop)
{
    fake::reset();
    fake::script_times({5000});
    clock_fix(40, 100);
    clock_start();
    for (const int want : {0, 40, 80, 100, 100})
        EXPECT_EQ(clock_elapsed(), want);
    clock_start();  // counts again from 0
    EXPECT_EQ(clock_elapsed(), 0);

    clock_fix(0x40000000, -1);  // no stop: past 2^31 it goes negative like the counter
    clock_start();
    // Steps of 2^30 with no stop: the third reading, 2^31, wraps to INT_MIN and the fifth, 2^32,
    // to 0.
    for (const int want : {0, 0x40000000, INT_MIN, -0x40000000, 0})
        EXPECT_EQ(clock_elapsed(), want);
    // Cleared so the fixed setting does not carry into later tests; the last test does the same.
    clock_fix(-1, -1);
}

TEST(Clock, TheEnvironmentFixesTheClockOrIsRefusedWithOneLine)
{
    const struct {
        const char* step;  // nullptr: unset
        const char* stop;
        const char* line;  // nullptr: accepted
        // With no step set the clock follows the counter, so 7 - 7 gives 0 twice; with a step, the
        // second reading is that step, cut to the stop.
        int first, second;  // the first two readings when accepted (the counter says 7 and 7)
    } cases[] = {
        {nullptr, nullptr, nullptr, 0, 0},
        {"25", nullptr, nullptr, 0, 25},
        {"86400000", "10", nullptr, 0, 10},
        {"0", "0", nullptr, 0, 0},
        {"", nullptr, "MORVAIN_CLOCK_STEP=\"\": not a number of milliseconds from 0 to 86400000", 0, 0},
        {" 5", nullptr, "MORVAIN_CLOCK_STEP=\" 5\": not a number of milliseconds from 0 to 86400000", 0, 0},
        {"+5", nullptr, "MORVAIN_CLOCK_STEP=\"+5\": not a number of milliseconds from 0 to 86400000", 0, 0},
        {"86400001", nullptr, "MORVAIN_CLOCK_STEP=\"86400001\": not a number of milliseconds from 0 to 86400000", 0, 0},
        {"5ms", nullptr, "MORVAIN_CLOCK_STEP=\"5ms\": not a number of milliseconds from 0 to 86400000", 0, 0},
        {"5", "2147483648", "MORVAIN_CLOCK_STOP=\"2147483648\": not a number of milliseconds from 0 to 2147483647",
         0, 0},
        {"5", "99999999999999999999",
         "MORVAIN_CLOCK_STOP=\"99999999999999999999\": not a number of milliseconds from 0 to 2147483647", 0, 0},
        {nullptr, "100", "MORVAIN_CLOCK_STOP is set without MORVAIN_CLOCK_STEP", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step ? c.step : "(unset)") + ", " + (c.stop ? c.stop : "(unset)"));
        const auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("MORVAIN_CLOCK_STEP", c.step);
        set("MORVAIN_CLOCK_STOP", c.stop);
        // Reset on each case so every case starts from the same counter script.
        fake::reset();
        fake::script_times({7});
        std::array<char, 160> message{};
        const int accepted = clock_fix_from_environment(message);
        if (c.line) {
            EXPECT_EQ(accepted, 0);
            EXPECT_STREQ(message.data(), c.line);
        } else {
            EXPECT_EQ(accepted, 1) << message.data();
            clock_start();
            EXPECT_EQ(clock_elapsed(), c.first);
            EXPECT_EQ(clock_elapsed(), c.second);
        }
    }
    // The variables and the fixed clock are cleared so other tests see neither.
    unsetenv("MORVAIN_CLOCK_STEP");
    unsetenv("MORVAIN_CLOCK_STOP");
    clock_fix(-1, -1);
}

}  // namespace
