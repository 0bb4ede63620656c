// The program's top level: start-up of the framework, the frame loop and shut-down.
// Drawing is the scene's (core/scene.h), showing the display device's (display/display.h).
#pragma once

#include "core/framework.h"

// Opens the framework and the scene, then draws and shows frames until Escape.
[[noreturn]] void demo_main();
