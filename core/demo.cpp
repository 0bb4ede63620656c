// The frame loop between start-up and shut-down. The scene, the slots and the
// display do the work; this file only calls them, with the run's literal settings.
#include "core/demo.h"

#include <windows.h>

#include "core/clock.h"
#include "core/framework.h"
#include "core/scene.h"
#include "display/display.h"
#include "image/slots.h"

namespace {

constexpr int CANVAS_WIDTH = 640;
constexpr int CANVAS_HEIGHT = 480;
constexpr int CENTER_X = 320;
constexpr int TOP_Y = -21;  // model rows 21 to 500 fall on canvas rows 0 to 479

}  // namespace

void demo_main()
{
    framework_open("Morvain", CANVAS_WIDTH, CANVAS_HEIGHT, 0);
    scene_prepare();

    // Any nonzero state ends the run: down now, or pressed since the last query.
    while (GetAsyncKeyState(VK_ESCAPE) == 0) {
        const int time_ms = clock_elapsed();
        scene_render(CANVAS_SLOT, CENTER_X, TOP_Y, time_ms);
        display_present(image_slots[CANVAS_SLOT].pixels);
    }
    framework_close();
}
