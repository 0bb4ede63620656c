// The program's top level: start-up of the framework, the frame loop and shut-down.
// Drawing is the scene's (core/scene.h), showing the display device's (display/display.h).
#pragma once

// Opens the framework and the scene, then draws and shows frames until Escape.
[[noreturn]] void demo_main();

// Empties the slots, opens the display (its result is not looked at), allocates
// the width x height canvas in slot 0, starts the clock and fills the rotation tables.
void framework_open(const char* title, int width, int height, int windowed);

// Frees every slot that holds a buffer, closes the display, ends with status 0.
[[noreturn]] void framework_close();
