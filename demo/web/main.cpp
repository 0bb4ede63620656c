// The browser's program: the demo as it is, or, given times (the page's times=
// parameter, checked there, one decimal number of milliseconds per argument), the
// frames at those times drawn onto one canvas in order, as morvain-capture draws
// them, shown once and kept on the page.
#include <cstdlib>

#include "demo/demo.h"
#include "demo/scene/scene.h"
#include "display/display.h"
#include "image/slots.h"
#include "runtime/framework.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        demo_main();

    demo_open();
    for (int i = 1; i < argc; ++i)
        scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, std::atoi(argv[i]));
    display_present(image_slots[CANVAS_SLOT].pixels);
    framework_close();
}
