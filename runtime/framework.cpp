// Start-up and shut-down of the framework in their fixed order; the slots, the
// display, the clock and the rotation tables do the work.
#include "runtime/framework.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

#include "display/display.h"
#include "image/slots.h"
#include "runtime/clock.h"
#include "runtime/trig.h"

void framework_open(const char* title, int width, int height, int windowed)
{
    // Before anything is opened: a wrong setting must not show a window first.
    // The line quotes the settings' values, whatever their length.
    std::size_t room = 256;
    for (const char* name : {"MORVAIN_CLOCK_STEP", "MORVAIN_CLOCK_STOP"})
        if (const char* value = std::getenv(name))
            room += std::strlen(value);
    std::vector<char> message(room);
    if (!clock_fix_from_environment(message)) {
        std::fprintf(stderr, "%s\n", message.data());
        ExitProcess(1);
    }
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "framework_open: the canvas size %d x %d is invalid; width and height must be at least 1\n",
                     width, height);
        ExitProcess(1);
    }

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
    display_exit_process(0);
}
