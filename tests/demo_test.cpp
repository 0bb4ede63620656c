// The demo's start-up, frame loop and shut-down against the scripted platform,
// with a stand-in model in a temporary images/ folder.
#include <gtest/gtest.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/frame_stats.h"
#include "demo/scene/scene.h"
#include "display/convert.h"
#include "display/display_state.h"
#include "fake_platform/fake_platform.h"
#include "image/slots.h"
#include "runtime/clock.h"
#include "runtime/framework.h"
#include "runtime/trig.h"
#include "tests/support/lines.h"
#include "tests/support/test_files.h"

namespace {


class Demo : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = make_temp_dir();
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(mkdir((folder + "/" + DEMO_IMAGES).c_str(), 0755), 0);
        ASSERT_TRUE(write_demo_assets(folder + "/" + DEMO_IMAGES));
        ASSERT_EQ(chdir(folder.c_str()), 0);  // the demo reads its images from its working folder
#if defined(__GLIBC__)
        // Heap memory handed out dirty, as MALLOC_PERTURB_ has it: fresh pages come
        // zeroed and would hide a canvas that is not cleared to black.
        mallopt(M_PERTURB, 0xA5);
#endif
    }

    static void TearDownTestSuite()
    {
        remove_tree(folder);
    }

    void SetUp() override
    {
        display_state = DisplayState{};
        fake::reset();
    }

    // Runs the demo to its end; the exit status, or -1 when it returned.
    static int run_demo()
    {
        try {
            demo_main();
        } catch (const fake::Exit& exit) {
            return int(exit.code);
        }
    }

    static inline std::string folder;
};

// The calls from the first key query on, each up to its result.
Lines loop_calls()
{
    const Lines& all = fake::calls();
    Lines out;
    bool started = false;
    for (const std::string& line : all) {
        started = started || line.rfind("GetAsyncKeyState", 0) == 0;
        if (started)
            out.push_back(line.substr(0, line.find(" = ")) + (line.rfind("GetAsyncKeyState", 0) == 0 ||
                                                                      line.rfind("timeGetTime", 0) == 0
                                                                  ? line.substr(line.find(" = "))
                                                                  : ""));
    }
    return out;
}

const Lines FRAME_SHOWN = {
    "primary->Restore()", "back->Lock(null, {size ok}, 0x1, null)", "back->Unlock(locked bytes)",
    "primary->Flip(null, 0x1)", "Sleep(0)",
};
const Lines CLOSE_AND_EXIT = {
    "primary->Release()",       "ddraw->RestoreDisplayMode()",           "ddraw->SetCooperativeLevel(window, 0x8)",
    "ddraw->Release()",         "DestroyWindow(window)",                 "FreeLibrary(ddraw.dll)",
    "SystemParametersInfoA(17, 1, null, 0)", "ExitProcess(0)",
};

std::vector<std::uint8_t> shown_canvas()
{
    const ImageSlot& canvas = image_slots[0];
    std::vector<std::uint8_t> bytes(std::size_t(canvas.width) * std::size_t(canvas.height) * 4);
    convert_xrgb8888(canvas.pixels, bytes.data(), std::uint32_t(canvas.width * canvas.height));
    return bytes;
}

TEST_F(Demo, EachFrameQueriesTheKeyReadsTheClockDrawsAndPresentsUntilEscape)
{
    fake::post(WM_ACTIVATEAPP, 1, 0);
    fake::script_keys({0, 0, SHORT(0x8000)});
    fake::script_times({1000, 1500, 3000});
    EXPECT_EQ(run_demo(), 0);

    // The clock starts once the display is open, before the first key query.
    const Lines& all = fake::calls();
    const auto spi = std::find(all.begin(), all.end(), "SystemParametersInfoA(17, 0, null, 0) = 1");
    ASSERT_NE(spi, all.end());
    EXPECT_EQ(*(spi + 1), "timeGetTime() = 1000");

    EXPECT_EQ(loop_calls(), joined({
                                {"GetAsyncKeyState(0x1b) = 0x0", "timeGetTime() = 1500",
                                 "PeekMessageA(out, window, 0, 0, 1)", "TranslateMessage({window, 0x1c, 0x1, 0x0})",
                                 "DispatchMessageA({window, 0x1c, 0x1, 0x0})", "PeekMessageA(out, window, 0, 0, 1)"},
                                FRAME_SHOWN,
                                {"GetAsyncKeyState(0x1b) = 0x0", "timeGetTime() = 3000",
                                 "PeekMessageA(out, window, 0, 0, 1)"},
                                FRAME_SHOWN,
                                {"GetAsyncKeyState(0x1b) = 0x8000"},
                                CLOSE_AND_EXIT,
                            }));
    EXPECT_TRUE(slot_is_empty(0));

    // Each shown frame is the canvas drawn at that frame's time, over the frames
    // before it: never cleared, starting black.
    ASSERT_EQ(fake::shown_frames().size(), 2u);
    const std::vector<std::uint8_t>& first = fake::shown_frames()[0];
    EXPECT_GT(first.size() - std::size_t(std::count(first.begin(), first.end(), 0)), 100000u) << "the cloud is drawn";
    slot_alloc(CANVAS_SLOT, DEMO_WIDTH, DEMO_HEIGHT);
    std::memset(image_slots[CANVAS_SLOT].pixels, 0, DEMO_WIDTH * DEMO_HEIGHT * sizeof(Pixel));
    scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, 500);
    EXPECT_TRUE(fake::shown_frames()[0] == shown_canvas());
    scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, 2000);
    EXPECT_TRUE(fake::shown_frames()[1] == shown_canvas());
    slot_free(0);
}

TEST_F(Demo, MorvainStatsTimesEachFrameWithTheSameCallsAndOnlyWhenSetTo1)
{
    const struct {
        const char* value;  // nullptr: not set
        bool timed;
    } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
    Lines untimed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        SetUp();
        if (c.value)
            setenv("MORVAIN_STATS", c.value, 1);
        else
            unsetenv("MORVAIN_STATS");
        frame_stats_start();
        fake::post(WM_ACTIVATEAPP, 1, 0);
        fake::script_keys({0, 0, SHORT(0x8000)});
        fake::script_times({1000, 1500, 3000});
        EXPECT_EQ(run_demo(), 0);
        unsetenv("MORVAIN_STATS");

        // The platform sees the same loop either way.
        if (untimed.empty())
            untimed = loop_calls();
        EXPECT_EQ(loop_calls(), untimed);
        EXPECT_EQ(fake::shown_frames().size(), 2u);

        // Two frames timed, every stage of them, or nothing at all.
        for (int s = 0; s < STAGE_COUNT; ++s)
            EXPECT_EQ(frame_stats_percentile(FrameStage(s), 1.0) > 0, c.timed) << "stage " << s;
        if (c.timed) {
            EXPECT_GE(frame_stats_percentile(STAGE_FRAME, 0.5),
                      frame_stats_percentile(STAGE_RENDER, 0.5) + frame_stats_percentile(STAGE_CONVERT, 0.5));
        }
        frame_stats_start();  // nothing left for the table written at exit
    }
}

TEST_F(Demo, FramesAcrossTwoToThe31And32MsOfRunShowTheAnglesOfTheRunTime)
{
    // The counter at the start, then at each frame, with the angle that frame
    // must show: the run time's low 13 bits, whatever the counter or the int did.
    constexpr DWORD START = 0x90000000u;
    const struct {
        DWORD counter;
        int angle;
        const char* run_time;
    } frames[] = {
        {0x900005DCu, 1500, "1,500 ms"},
        {0xFFFFFFFFu, 8191, "0x6FFFFFFF ms, the counter's last value"},
        {0x00000000u, 0, "0x70000000 ms, the counter wrapped"},
        {0x00000A00u, 2560, "0x70000A00 ms"},
        {0x0FFFFFFFu, 8191, "2^31 - 1 ms, the largest int"},
        {0x10000000u, 0, "2^31 ms, negative as an int"},
        {0x10000BB8u, 3000, "2^31 + 3,000 ms"},
        {0x8FFFFFFFu, 8191, "2^32 - 1 ms"},
        {0x90000000u, 0, "2^32 ms, the counter back at its start"},
        {0x900010E1u, 4321, "2^32 + 4,321 ms"},
    };
    std::vector<DWORD> times{START};
    std::vector<SHORT> keys;
    for (const auto& frame : frames) {
        times.push_back(frame.counter);
        keys.push_back(0);
    }
    keys.push_back(SHORT(0x8000));
    fake::post(WM_ACTIVATEAPP, 1, 0);
    fake::script_times(times);
    fake::script_keys(keys);
    EXPECT_EQ(run_demo(), 0);

    // Each shown frame is the never-cleared canvas after the angles so far.
    ASSERT_EQ(fake::shown_frames().size(), std::size(frames));
    slot_alloc(CANVAS_SLOT, DEMO_WIDTH, DEMO_HEIGHT);
    std::memset(image_slots[CANVAS_SLOT].pixels, 0, DEMO_WIDTH * DEMO_HEIGHT * sizeof(Pixel));
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, frames[i].angle);
        EXPECT_TRUE(fake::shown_frames()[i] == shown_canvas())
            << "frame " << i << " (run time " << frames[i].run_time << "): not drawn at angle " << frames[i].angle;
    }
    slot_free(0);
}

TEST_F(Demo, AnyNonzeroKeyStateEndsTheLoopBeforeTheNextFrame)
{
    const struct {
        const char* what;
        std::vector<SHORT> keys;
        int frames;
    } cases[] = {
        {"down before the first frame", {SHORT(0x8000)}, 0},
        {"pressed and released between two queries", {0, 0x0001}, 1},
        {"down and pressed", {0, 0, SHORT(0x8001)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake::post(WM_ACTIVATEAPP, 1, 0);
        fake::script_keys(c.keys);
        EXPECT_EQ(run_demo(), 0);
        EXPECT_EQ(int(fake::shown_frames().size()), c.frames);
        EXPECT_EQ(fake::calls().back(), "ExitProcess(0)");
    }
}

TEST_F(Demo, RunsOnWithADisplayThatDidNotOpen)
{
    fake::fail("LoadLibraryA");
    fake::script_keys({0, 0, 0, 1});
    EXPECT_EQ(run_demo(), 0);
    Lines frames;
    for (const std::string& line : loop_calls())
        if (line.rfind("timeGetTime", 0) == 0)
            frames.push_back(line);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(fake::calls_from(fake::calls().size() - 3),
              (Lines{"DestroyWindow(null) = 0", "SystemParametersInfoA(17, 1, null, 0) = 1", "ExitProcess(0)"}));
}

// The lines a program wrote, without AddressSanitizer's own notice of an
// allocation it refuses (the sanitized build lets malloc return null, as libc would).
std::string without_sanitizer_notes(const std::string& said)
{
    std::string kept;
    std::size_t start = 0;
    while (start < said.size()) {
        const std::size_t end = std::min(said.find('\n', start), said.size() - 1) + 1;
        const std::string line = said.substr(start, end - start);
        if (!(line.starts_with("==") && line.find("AddressSanitizer failed to allocate") != std::string::npos))
            kept += line;
        start = end;
    }
    return kept;
}

// A canvas size that is no size ends before the display is touched; one that
// cannot be had, once the display was tried.
TEST_F(Demo, ACanvasThatCannotBeHadEndsWithAMessage)
{
    const auto invalid = [](const char* size) {
        return std::string("framework_open: the canvas size ") + size +
               " is invalid; width and height must be at least 1\n";
    };
    const struct {
        int width, height;
        std::string line;
        bool display_tried;
    } cases[] = {
        {1 << 20, 1 << 20, "Couldn't allocate the 1048576 x 1048576 canvas\n", true},  // 4 TiB of Pixels
        {0, 0, invalid("0 x 0"), false},
        {640, 0, invalid("640 x 0"), false},
        {-640, 480, invalid("-640 x 480"), false},
        {INT_MIN, -1, invalid("-2147483648 x -1"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        fake::fail("LoadLibraryA");
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            framework_open("Morvain", c.width, c.height, 0);
        } catch (const fake::Exit& exit) {
            status = int(exit.code);
        }
        EXPECT_EQ(without_sanitizer_notes(testing::internal::GetCapturedStderr()), c.line);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(fake::calls().back(), "ExitProcess(1)");
        EXPECT_EQ(fake::calls().size() > 1, c.display_tried);
    }
}

TEST_F(Demo, AWrongFixedClockSettingEndsBeforeTheDisplayIsTouched)
{
    const std::string long_value(300, '9');  // the whole value and the reason after it, uncut
    const struct {
        const char* name;
        std::string value;
        std::string line;
    } cases[] = {
        {"MORVAIN_CLOCK_STEP", "fast", "MORVAIN_CLOCK_STEP=\"fast\": not a number of milliseconds from 0 to 86400000"},
        {"MORVAIN_CLOCK_STEP", long_value,
         "MORVAIN_CLOCK_STEP=\"" + long_value + "\": not a number of milliseconds from 0 to 86400000"},
        {"MORVAIN_CLOCK_STOP", long_value,
         "MORVAIN_CLOCK_STOP=\"" + long_value + "\": not a number of milliseconds from 0 to 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        setenv(c.name, c.value.c_str(), 1);
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            framework_open("Morvain", 640, 480, 0);
        } catch (const fake::Exit& exit) {
            status = int(exit.code);
        }
        unsetenv(c.name);
        EXPECT_EQ(without_sanitizer_notes(testing::internal::GetCapturedStderr()), c.line + "\n");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(fake::calls(), Lines{"ExitProcess(1)"});
    }
}

// What the platform cannot see of the start-up and shut-down order, taken at its
// calls: the slots are emptied before the display opens, the canvas is there and
// black before the clock starts and the tables are filled after it; every slot is
// freed before the display closes.
struct OrderSeen {
    bool slots_empty_at_display_open = false;
    bool canvas_black_at_clock_start = false;
    bool tables_empty_at_clock_start = false;
    bool slots_freed_at_display_close = false;
    int clock_starts = 0;
};
OrderSeen order_seen;
Pixel stale_pixel;

void look_at_state(const std::string& call)
{
    if (call.starts_with("LoadLibraryA"))
        order_seen.slots_empty_at_display_open = slot_is_empty(5) == 1;
    if (call.starts_with("timeGetTime") && order_seen.clock_starts++ == 0) {
        const ImageSlot& canvas = image_slots[CANVAS_SLOT];
        order_seen.canvas_black_at_clock_start =
            !slot_is_empty(CANVAS_SLOT) &&
            std::all_of(canvas.pixels, canvas.pixels + std::size_t(canvas.width) * std::size_t(canvas.height),
                        [](Pixel p) { return p == 0; });
        order_seen.tables_empty_at_clock_start = sin_table[2048] == 0 && cos_table[0] == 0;
    }
    if (call.starts_with("primary->Release")) {
        bool all_empty = true;
        for (int i = 0; i < SLOT_COUNT; ++i)
            all_empty = all_empty && slot_is_empty(i) == 1;
        order_seen.slots_freed_at_display_close = all_empty;
    }
}

TEST_F(Demo, StartUpAndShutDownKeepTheirOrder)
{
    order_seen = OrderSeen{};
    image_slots[5].pixels = &stale_pixel;  // a slot left full from before: emptied, not freed
    sin_table.fill(0);
    cos_table.fill(0);
    fake::on_call(look_at_state);
    framework_open("Morvain", 64, 48, 0);
    EXPECT_EQ(cos_table[0], 65536);  // filled by the end of the open
    slot_alloc(7, 8, 8);
    try {
        framework_close();
    } catch (const fake::Exit&) {
    }
    fake::on_call(nullptr);
    EXPECT_TRUE(order_seen.slots_empty_at_display_open);
    EXPECT_TRUE(order_seen.canvas_black_at_clock_start);
    EXPECT_TRUE(order_seen.tables_empty_at_clock_start);
    EXPECT_TRUE(order_seen.slots_freed_at_display_close);
}

}  // namespace
