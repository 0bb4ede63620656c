// The display device on the real platform, for tests/wine/on_screen.sh: opens the
// display full screen ("full") or windowed ("window"), presents a known pattern for
// the given seconds and closes. It writes the pattern as a PPM file for the
// comparison, and reports on stdout the mode it got and, whenever they change, the
// client area's place on the screen and the window's size.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ddraw.h>
#include <windows.h>

#include "display/display.h"
#include "display/display_state.h"

namespace {

std::array<Pixel, 640 * 480> canvas;

// Blocks of 4 x 4 in the eight colours whose channels are 0 or 255, which every
// screen depth shows exactly; neighbouring blocks differ, so that a shift, a
// wrong pitch or swapped channels all show.
Pixel pattern(int x, int y)
{
    const int bx = x / 4;
    const int by = y / 4;
    const int colour = (bx * 3 + by * 5 + bx * by) & 7;
    return 0xFF000000u | ((colour & 4) ? 0xFF0000u : 0u) | ((colour & 2) ? 0xFF00u : 0u) | ((colour & 1) ? 0xFFu : 0u);
}

bool write_ppm(const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n640 480\n255\n");
    for (const Pixel p : canvas) {
        const unsigned char rgb[3] = {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: display_probe full|window SECONDS PATTERN.ppm\n");
        return 2;
    }
    const bool windowed = std::strcmp(argv[1], "window") == 0;
    const DWORD milliseconds = DWORD(std::atoi(argv[2])) * 1000;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            canvas[std::size_t(y) * 640 + std::size_t(x)] = pattern(x, y);
    if (!write_ppm(argv[3])) {
        std::fprintf(stderr, "can't write %s\n", argv[3]);
        return 1;
    }

    const int opened = display_open("Morvain probe", 640, 480, windowed ? 1 : 0);
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    if (opened)
        display_state.primary_surface->GetPixelFormat(&format);
    std::printf("open %d bits %lu masks 0x%lx 0x%lx 0x%lx\n", opened, format.dwRGBBitCount, format.dwRBitMask,
                format.dwGBitMask, format.dwBBitMask);
    std::fflush(stdout);
    if (!opened)
        return 1;

    RECT last_client{}, last_window{};
    int last_active = -1;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        display_present(canvas.data());
        POINT origin{0, 0};
        ClientToScreen(display_state.window, &origin);
        RECT client{}, window{};
        GetClientRect(display_state.window, &client);
        GetWindowRect(display_state.window, &window);
        OffsetRect(&client, origin.x, origin.y);
        if (!EqualRect(&client, &last_client) || !EqualRect(&window, &last_window) ||
            display_state.app_active != last_active) {
            std::printf("active %d client %ld %ld %ld %ld window %ld %ld\n", display_state.app_active, client.left,
                        client.top, client.right - client.left, client.bottom - client.top, window.right - window.left,
                        window.bottom - window.top);
            std::fflush(stdout);
            last_client = client;
            last_window = window;
            last_active = display_state.app_active;
        }
        Sleep(20);
    }
    display_close();
    std::printf("closed\n");
    return 0;
}
