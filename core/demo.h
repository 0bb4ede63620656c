// The program's top level: the framework opened (core/framework.h), the scene
// prepared, then the frame loop. Drawing is the scene's (core/scene.h), showing
// the display device's (display/display.h).
#pragma once

// Opens the framework and the scene, then draws and shows frames until Escape.
[[noreturn]] void demo_main();
