// A test program on the real backend: opens the display full screen or windowed,
// says so on stdout, and shows a known pattern until Escape (or, full screen, a
// close request). "slow" leaves 250 ms between frames, so that a short key tap
// falls between two key queries.
#include <array>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "display/display.h"
#include "support/xserver.h"

namespace {

std::array<Pixel, 640 * 480> canvas;

}  // namespace

int main(int argc, char** argv)
{
    const bool windowed = argc > 1 && std::strcmp(argv[1], "window") == 0;
    const bool slow = argc > 2 && std::strcmp(argv[2], "slow") == 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            canvas[std::size_t(y) * 640 + std::size_t(x)] = screen_pattern(x, y);

    const int opened = display_open("Morvain probe", 640, 480, windowed ? 1 : 0);
    std::printf("open %d\n", opened);
    std::fflush(stdout);
    for (;;) {
        if (GetAsyncKeyState(VK_ESCAPE)) {
            display_close();
            ExitProcess(0);
        }
        display_present(canvas.data());
        if (slow)
            Sleep(250);
    }
}
