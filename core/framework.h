// The framework's start-up and shut-down: the slots, the display, the canvas, the
// clock and the rotation tables, opened and closed in their fixed order.
#pragma once

// The slot that holds the canvas from framework_open on.
inline constexpr int CANVAS_SLOT = 0;

// Empties the slots, opens the display (its result is not looked at), allocates
// the width x height canvas in CANVAS_SLOT, starts the clock and fills the rotation tables.
void framework_open(const char* title, int width, int height, int windowed);

// Frees every slot that holds a buffer, closes the display, ends with status 0.
[[noreturn]] void framework_close();
