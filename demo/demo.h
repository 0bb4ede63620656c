// The demo on the framework: its framing of the scene, start-up and frame loop.
// Drawing is the scene's (demo/scene/scene.h), showing the display device's.
#pragma once

// The demo's settings, shared by every program that draws its frames (the demo,
// the browser's page, morvain-capture) and by their tests.
inline constexpr const char* DEMO_TITLE = "Morvain";
inline constexpr int DEMO_WIDTH = 640;
inline constexpr int DEMO_HEIGHT = 480;
inline constexpr int DEMO_CENTER_X = 320;       // the turning axis's canvas column
inline constexpr int DEMO_TOP_Y = -21;          // model rows 21 to 500 fall on canvas rows 0 to 479
inline constexpr const char* DEMO_IMAGES = "images";  // the model and texture, from the working folder

// Opens the framework full screen at the demo's size and prepares the scene
// from DEMO_IMAGES (ending the process with its line when a file is refused).
void demo_open();

// demo_open, then draws and shows frames until Escape.
[[noreturn]] void demo_main();
