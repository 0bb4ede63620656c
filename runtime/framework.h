// Start-up and shut-down of the framework that every program on it calls once:
// the slots, the display, the canvas, the clock and the rotation tables, opened
// and closed in their fixed order.
#pragma once

// The slot that holds the canvas from framework_open on.
inline constexpr int CANVAS_SLOT = 0;

// Empties the 256 slots, opens the display (full screen when windowed is 0,
// otherwise a window zoomable with Alt+1/2/3; a display that does not open is
// not an error, drawing goes on unseen), allocates the width x height canvas in
// CANVAS_SLOT, black, starts the clock and fills the rotation tables. Ends the
// process with one line and status 1 when the size is below 1 x 1 or the fixed
// clock's setting is wrong (runtime/clock.h), both before the display opens, or
// when the canvas cannot be had.
void framework_open(const char* title, int width, int height, int windowed);

// Frees every slot that holds a buffer, closes the display, ends with status 0.
[[noreturn]] void framework_close();
