// The frame loop between start-up and shut-down. The scene, the slots and the
// display do the work; this file only calls them, with the demo's settings (demo.h).
#include "demo/demo.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <windows.h>

#include "demo/frame_stats.h"
#include "demo/scene/scene.h"
#include "display/display.h"
#include "image/slots.h"
#include "runtime/clock.h"
#include "runtime/framework.h"

namespace {

void write_frame_stats()
{
    frame_stats_write(stderr);
}

// The demo's loop with each stage timed. The run may end inside the present (a
// close request, Escape in full screen), so the table is written at exit.
void run_timed_frames()
{
    frame_stats_start();
    std::atexit(write_frame_stats);
    std::array<std::int64_t, STAGE_COUNT> ns{};
    for (;;) {
        const std::int64_t start = frame_stats_now();
        const SHORT key = GetAsyncKeyState(VK_ESCAPE);
        const std::int64_t queried = frame_stats_now();
        if (key != 0)
            break;
        scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, clock_elapsed());
        const std::int64_t rendered = frame_stats_now();
        PresentTimes present{};
        display_present_timed(image_slots[CANVAS_SLOT].pixels, frame_stats_now, present);
        const std::int64_t end = frame_stats_now();
        ns[STAGE_KEY_QUERY] = queried - start;
        ns[STAGE_RENDER] = rendered - queried;
        // Inactive, or no display: the frame was drawn but not shown.
        ns[STAGE_CONVERT] = present.shown ? present.convert_ns : -1;
        ns[STAGE_SHOW] = present.shown ? present.show_ns : -1;
        ns[STAGE_FRAME] = end - start;
        frame_stats_add(ns);
    }
}

}  // namespace

void demo_open()
{
    framework_open(DEMO_TITLE, DEMO_WIDTH, DEMO_HEIGHT, 0);
    scene_prepare(DEMO_IMAGES);
}

void demo_main()
{
    demo_open();

    if (frame_stats_requested()) {
        run_timed_frames();
        framework_close();
    }
    // Any nonzero state ends the run: down now, or pressed since the last query.
    while (GetAsyncKeyState(VK_ESCAPE) == 0) {
        const int time_ms = clock_elapsed();
        scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, time_ms);
        display_present(image_slots[CANVAS_SLOT].pixels);
    }
    framework_close();
}
