// Start-up, frame loop and shut-down in their fixed order. The scene, the slots and
// the display do the work; this file only calls them, with the run's literal settings.
#include "core/demo.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "core/clock.h"
#include "core/scene.h"
#include "display/display.h"
#include "image/slots.h"

namespace {

constexpr int CANVAS_SLOT = 0;
constexpr int CANVAS_WIDTH = 640;
constexpr int CANVAS_HEIGHT = 480;
constexpr int CENTER_X = 320;
constexpr int TOP_Y = -21;  // model rows 21 to 500 fall on canvas rows 0 to 479

}  // namespace

void framework_open(const char* title, int width, int height, int windowed)
{
    slot_reset_all();
    display_open(title, width, height, windowed);

    slot_alloc(CANVAS_SLOT, width, height);
    if (slot_is_empty(CANVAS_SLOT)) {
        // Nothing can be drawn or shown without the canvas.
        std::fprintf(stderr, "Couldn't allocate the %d x %d canvas\n", width, height);
        display_close();
        ExitProcess(1);
    }
    // The renderer never clears the canvas: start it black, not with what the heap held.
    std::memset(image_slots[CANVAS_SLOT].pixels, 0, std::size_t(width) * std::size_t(height) * sizeof(Pixel));

    clock_start();
    build_trig_tables();
}

void framework_close()
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        if (!slot_is_empty(slot))
            slot_free(slot);
    display_close();
    ExitProcess(0);
}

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
