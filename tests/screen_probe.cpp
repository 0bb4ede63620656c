// A test program on the real backend: opens the display full screen or windowed,
// says so on stdout, and shows a known pattern until Escape (or, full screen, a
// close request). "slow" leaves 250 ms between frames, so that a short key tap
// falls between two key queries; WxH (for instance 16385x2) opens a canvas of
// that size instead of 640 x 480. "input" prints, one line each, what the program
// sees change: "pressed 0xNN" for a key or button pressed since the previous frame,
// "down 0xNN" and "up 0xNN" as it goes down and up, "pointer X Y OVER" and
// "wheel TOTAL"; first, "outside A B" for the keys -1 and 256.
#include <array>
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
    const bool input = argc > 2 && std::strcmp(argv[2], "input") == 0;
    int width = 640, height = 480;
    if (argc > 2 && !slow && !input && std::sscanf(argv[2], "%dx%d", &width, &height) != 2)
        return 2;
    std::vector<Pixel> canvas(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            canvas[std::size_t(y) * std::size_t(width) + std::size_t(x)] = screen_pattern(x, y);

    const int opened = display_open("Morvain probe", width, height, windowed ? 1 : 0);
    std::printf("open %d\n", opened);
    if (input)
        std::printf("outside %d %d\n", GetAsyncKeyState(-1), GetAsyncKeyState(256));
    std::fflush(stdout);
    std::array<bool, 256> down{};
    int last_x = -2, last_y = -2, last_over = -1, wheel = 0;
    for (;;) {
        for (int vk = 1; input && vk < 256; ++vk) {
            if (vk == VK_ESCAPE)
                continue;  // the loop's own
            const SHORT state = GetAsyncKeyState(vk);
            if (state & 1)
                std::printf("pressed 0x%02x\n", vk);
            if (bool(state & 0x8000) != down[std::size_t(vk)])
                std::printf("%s 0x%02x\n", (state & 0x8000) ? "down" : "up", vk);
            down[std::size_t(vk)] = (state & 0x8000) != 0;
        }
        if (input) {
            int x = 0, y = 0;
            const int over = display_pointer(&x, &y);
            if (x != last_x || y != last_y || over != last_over)
                std::printf("pointer %d %d %d\n", x, y, over);
            last_x = x, last_y = y, last_over = over;
            if (const int notches = display_wheel())
                std::printf("wheel %d\n", wheel += notches);
            std::fflush(stdout);
        }
        if (GetAsyncKeyState(VK_ESCAPE)) {
            display_close();
            ExitProcess(0);
        }
        display_present(canvas.data());
        if (slow)
            Sleep(250);
    }
}
