// A test program on the real backend: opens the display full screen or windowed,
// says so on stdout, and shows a known pattern until Escape (or, full screen, a
// close request). "slow" leaves 250 ms between frames, so that a short key tap
// falls between two key queries; WxH (for instance 16385x2) opens a canvas of
// that size instead of 640 x 480.
#include <cstdio>
#include <cstring>
#include <vector>

#include <windows.h>

#include "display/display.h"
#include "support/xserver.h"


int main(int argc, char** argv)
{
    const bool windowed = argc > 1 && std::strcmp(argv[1], "window") == 0;
    const bool slow = argc > 2 && std::strcmp(argv[2], "slow") == 0;
    int width = 640, height = 480;
    if (argc > 2 && !slow && std::sscanf(argv[2], "%dx%d", &width, &height) != 2)
        return 2;
    std::vector<Pixel> canvas(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            canvas[std::size_t(y) * std::size_t(width) + std::size_t(x)] = screen_pattern(x, y);

    const int opened = display_open("Morvain probe", width, height, windowed ? 1 : 0);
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
