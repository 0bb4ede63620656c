// The display device: a window and DirectDraw surfaces that show a 32-bit canvas,
// full screen or in a zoomable window. Pixel formats are the converters' (display/convert.h);
// what stands behind Win32 and DirectDraw is the platform layer's. framework_open
// opens it and framework_close closes it; programs call display_present once per
// frame. In full screen, Escape or a close request seen while presenting closes it
// and ends the process with status 0; windowed, Escape is the program's to query.
#pragma once

#include <cstdint>

#include <windows.h>

#include "../image/pixel.h"

// 1 when the display is open; 0 when a step failed (what it did stays in effect).
int display_open(const char* title, std::int32_t width, std::int32_t height, std::int32_t windowed);

// Shows width x height canvas Pixels, rows packed. 1 when shown, or skipped while
// the full-screen application is inactive; 0 when nothing could be shown, or
// pixels is null.
int display_present(const Pixel* pixels);

// What display_present_timed measured, in nanoseconds of the caller's clock: the
// surface locked, written by the converter and unlocked; then the Flip or the Blt.
// shown is 0, and the times too, when the present stopped before the Flip or Blt.
struct PresentTimes {
    std::int64_t convert_ns;
    std::int64_t show_ns;
    int shown;
};
// display_present, timing its steps with now (the caller's monotonic clock, so
// that the device needs no clock of its own).
int display_present_timed(const Pixel* pixels, std::int64_t (*now)(), PresentTimes& times);

void display_close();

// The pointer in canvas pixels, (0, 0) the canvas's top-left pixel, through the
// window's zoom or full screen's aspect-kept scaling. 1 while it is over the
// picture; 0 over a black band, outside the window, or without a display. x and y
// (either may be null) get the last position over the picture, (-1, -1) before one.
int display_pointer(int* x, int* y);

// The wheel's notches since the previous call, positive away from the user; what
// is left of a partial notch waits for the next call.
int display_wheel();

// Ends the process with the status, as the window procedure does in full screen:
// through ExitProcess; on Windows through exit, which runs the C runtime's exit
// hooks (atexit, stdio's buffers) first, as ExitProcess alone would not.
[[noreturn]] void display_exit_process(UINT status);

// The window class's procedure; in full screen, Escape and close requests end the process.
LRESULT CALLBACK display_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
