// Opening, presenting and closing the display, and its window procedure: the order
// of the Win32 and DirectDraw calls and their arguments. Pixel formats are the
// converters' (display/convert.h); what stands behind the platform calls is platform/'s.
#include "display/display.h"

#include <cstddef>
#include <cstdlib>

#include <ddraw.h>
#include <windows.h>

#include "display/display_state.h"

DisplayState display_state{};

namespace {

// The windowed system menu's zoom items; every id from 0x400 to 0x40F zooms by id AND 7.
constexpr UINT_PTR ZOOM_1X1 = 0x401;
constexpr UINT_PTR ZOOM_2X2 = 0x402;
constexpr UINT_PTR ZOOM_4X4 = 0x404;
constexpr WPARAM ZOOM_COMMANDS = 0x400;

constexpr DWORD FULL_SCREEN_LEVEL = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;

using DirectDrawCreateProc = decltype(&DirectDrawCreate);

// FARPROC stands for any entry point; going through void (*)() says so to the compiler.
DirectDrawCreateProc as_direct_draw_create(FARPROC proc)
{
    return reinterpret_cast<DirectDrawCreateProc>(reinterpret_cast<void (*)()>(proc));
}

// Signed, with an arithmetic shift: a window larger than the screen gets a
// position rounded toward minus infinity (-45 gives -23).
std::int32_t centred(std::int32_t screen, std::int32_t size)
{
    return (screen - size) >> 1;
}

// Stretches the offscreen canvas over the window's whole client area.
void blit_to_window()
{
    DisplayState& s = display_state;
    POINT origin{0, 0};
    ClientToScreen(s.window, &origin);
    RECT client{};
    GetClientRect(s.window, &client);
    client.left += origin.x;
    client.right += origin.x;
    client.top += origin.y;
    client.bottom += origin.y;
    RECT source{0, 0, s.width, s.height};
    s.primary_surface->Blt(&client, s.offscreen_surface, &source, DDBLT_WAIT, nullptr);
}

// Where the picture lies in the client area. Windowed, the blit stretches it over
// the whole client area. Full screen, it fills the screen with its aspect kept,
// centred between black bands where the screen's shape differs from the canvas's
// (a platform that cannot change its video mode scales; one that can has a client
// area of the canvas's own size, and the bands are empty).
RECT picture_area(const RECT& client)
{
    const DisplayState& s = display_state;
    const std::int64_t cw = client.right - client.left, ch = client.bottom - client.top;
    if (s.windowed || s.width <= 0 || s.height <= 0)
        return RECT{0, 0, LONG(cw), LONG(ch)};
    const std::int64_t pw = s.width, ph = s.height;
    std::int64_t w = cw, h = ch;
    if (cw * ph <= ch * pw)
        h = ph * cw / pw;
    else
        w = pw * ch / ph;
    const LONG left = LONG((cw - w) / 2), top = LONG((ch - h) / 2);
    return RECT{left, top, LONG(left + w), LONG(top + h)};
}

void zoom(HWND window, WPARAM command)
{
    const DisplayState& s = display_state;
    const std::int32_t factor = std::int32_t(command & 7);
    const std::int32_t width = s.outer_width * factor;
    const std::int32_t height = s.outer_height * factor;
    const std::int32_t x = centred(GetSystemMetrics(SM_CXSCREEN), width);
    const std::int32_t y = centred(GetSystemMetrics(SM_CYSCREEN), height);
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

// A flipping chain with two back buffers, then one; then a lone primary, which
// has no back buffer and so makes the open fail right after.
int open_full_screen(const char* title)
{
    DisplayState& s = display_state;
    s.window_class = WNDCLASSA{0, display_window_proc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, title};
    RegisterClassA(&s.window_class);
    s.window = CreateWindowExA(0, title, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // A window never shown is never activated: it would get no keys, and the picture
    // would not be seen.
    ShowWindow(s.window, SW_SHOWNORMAL);

    if (FAILED(s.ddraw->SetCooperativeLevel(s.window, FULL_SCREEN_LEVEL)))
        return 0;
    if (FAILED(s.ddraw->SetDisplayMode(DWORD(s.width), DWORD(s.height), 32)) &&
        FAILED(s.ddraw->SetDisplayMode(DWORD(s.width), DWORD(s.height), 24)) &&
        FAILED(s.ddraw->SetDisplayMode(DWORD(s.width), DWORD(s.height), 16)))
        return 0;

    constexpr DWORD CHAIN_CAPS = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    const struct {
        DWORD flags;
        DWORD back_buffers;
        DWORD caps;
    } primaries[] = {
        {DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 2, CHAIN_CAPS},
        {DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 1, CHAIN_CAPS},
        {DDSD_CAPS, 0, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY},
    };
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    for (const auto& primary : primaries) {
        desc.dwFlags = primary.flags;
        if (primary.flags & DDSD_BACKBUFFERCOUNT)
            desc.dwBackBufferCount = primary.back_buffers;
        desc.ddsCaps.dwCaps = primary.caps;
        IDirectDrawSurface* surface = nullptr;
        if (!FAILED(s.ddraw->CreateSurface(&desc, &surface, nullptr))) {
            s.primary_surface = surface;
            break;
        }
    }
    if (!s.primary_surface)
        return 0;

    DDSCAPS back_caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    if (FAILED(s.primary_surface->GetAttachedSurface(&back_caps, &back)))
        return 0;
    s.back_surface = back;
    return 1;
}

// A centred window with zoom items in its system menu; the canvas goes to an
// offscreen surface and is stretched into the client area.
int open_windowed(const char* title)
{
    DisplayState& s = display_state;
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    s.window_class =
        WNDCLASSA{CS_VREDRAW | CS_HREDRAW, display_window_proc, 0, 0, nullptr, nullptr, arrow, nullptr, nullptr, title};
    RegisterClassA(&s.window_class);

    RECT outer{0, 0, s.width, s.height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const std::int32_t outer_width = outer.right - outer.left;
    const std::int32_t outer_height = outer.bottom - outer.top;
    const std::int32_t x = centred(GetSystemMetrics(SM_CXSCREEN), outer_width);
    const std::int32_t y = centred(GetSystemMetrics(SM_CYSCREEN), outer_height);
    s.window = CreateWindowExA(0, title, title, WS_OVERLAPPEDWINDOW, x, y, outer_width, outer_height, nullptr, nullptr,
                               nullptr, nullptr);
    ShowWindow(s.window, SW_SHOWNORMAL);

    s.system_menu = GetSystemMenu(s.window, FALSE);
    AppendMenuA(s.system_menu, MF_STRING, ZOOM_1X1, "Zoom 1 x 1");
    AppendMenuA(s.system_menu, MF_STRING, ZOOM_2X2, "Zoom 2 x 2");
    AppendMenuA(s.system_menu, MF_STRING, ZOOM_4X4, "Zoom 4 x 4");
    s.outer_width = outer_width;
    s.outer_height = outer_height;

    if (FAILED(s.ddraw->SetCooperativeLevel(s.window, DDSCL_NORMAL)))
        return 0;

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface* primary = nullptr;
    if (FAILED(s.ddraw->CreateSurface(&desc, &primary, nullptr)))
        return 0;
    s.primary_surface = primary;

    // No pixel format asked for: the surface takes the display's, which the
    // converter is chosen for.
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwHeight = DWORD(s.height);
    desc.dwWidth = DWORD(s.width);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    IDirectDrawSurface* offscreen = nullptr;
    if (FAILED(s.ddraw->CreateSurface(&desc, &offscreen, nullptr)))
        return 0;
    s.offscreen_surface = offscreen;

    IDirectDrawClipper* clipper = nullptr;
    if (FAILED(s.ddraw->CreateClipper(0, &clipper, nullptr)))
        return 0;
    s.clipper = clipper;
    if (FAILED(s.clipper->SetHWnd(0, s.window)))
        return 0;
    if (FAILED(s.primary_surface->SetClipper(s.clipper)))
        return 0;

    s.back_surface = s.offscreen_surface;
    return 1;
}

}  // namespace

int display_open(const char* title, std::int32_t width, std::int32_t height, std::int32_t windowed)
{
    DisplayState& s = display_state;
    // First, so that the window procedure knows the mode from the first message on.
    s.windowed = windowed;
    s.width = width;
    s.height = height;

    s.ddraw_library = LoadLibraryA("ddraw.dll");
    if (!s.ddraw_library)
        return 0;
    const FARPROC create = GetProcAddress(s.ddraw_library, "DirectDrawCreate");
    if (!create)
        return 0;
    IDirectDraw* ddraw = nullptr;
    if (FAILED(as_direct_draw_create(create)(nullptr, &ddraw, nullptr)))
        return 0;
    s.ddraw = ddraw;

    if (!(windowed == 0 ? open_full_screen(title) : open_windowed(title)))
        return 0;

    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    if (FAILED(s.primary_surface->GetPixelFormat(&format)))
        return 0;
    if (!(format.dwFlags & DDPF_RGB))
        return 0;
    const std::uint64_t frame_pixels =
        s.width > 0 && s.height > 0 ? std::uint64_t(s.width) * std::uint64_t(s.height) : 0;
    s.selected_converter = request_frame_converter(format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
                                                   format.dwBBitMask, frame_pixels);
    if (!s.selected_converter)
        return 0;

    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    return 1;
}

namespace {

// The present, timing its steps only when asked to (times not null).
int present(const Pixel* pixels, std::int64_t (*now)(), PresentTimes* times)
{
    DisplayState& s = display_state;
    MSG message;
    while (PeekMessageA(&message, s.window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // No frame to show; the messages above still went through, so Escape still works.
    if (!pixels)
        return 0;

    if (s.app_active == 0 && s.windowed == 0) {
        Sleep(1);
        return 1;
    }
    // A display that did not open: back_surface is set only once every surface
    // exists, and without a converter there is nothing to write with.
    if (!s.back_surface || !s.selected_converter)
        return 0;

    s.primary_surface->Restore();
    if (s.windowed)
        s.offscreen_surface->Restore();

    const std::int64_t lock_start = times ? now() : 0;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(s.back_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return 0;

    // Rows at the surface's pitch, which may be wider than a row or negative.
    auto* const surface = static_cast<std::uint8_t*>(desc.lpSurface);
    const std::int32_t rows = s.width > 0 ? s.height : 0;  // a negative width would pass as a huge count
    for (std::int32_t row = 0; row < rows; ++row)
        s.selected_converter(pixels + std::ptrdiff_t(row) * s.width, surface + std::ptrdiff_t(row) * desc.lPitch,
                             std::uint32_t(s.width));

    s.back_surface->Unlock(desc.lpSurface);
    const std::int64_t show_start = times ? now() : 0;
    if (s.windowed)
        blit_to_window();
    else
        s.primary_surface->Flip(nullptr, DDFLIP_WAIT);
    if (times) {
        times->convert_ns = show_start - lock_start;
        times->show_ns = now() - show_start;
        times->shown = 1;
    }
    Sleep(0);
    return 1;
}

}  // namespace

int display_present(const Pixel* pixels)
{
    return present(pixels, nullptr, nullptr);
}

int display_present_timed(const Pixel* pixels, std::int64_t (*now)(), PresentTimes& times)
{
    times = PresentTimes{};
    return present(pixels, now, &times);
}

void display_exit_process(UINT status)
{
#ifdef _WIN32
    std::exit(int(status));
#else
    ExitProcess(status);
#endif
}

void display_close()
{
    DisplayState& s = display_state;
    if (s.windowed && s.offscreen_surface) {
        s.offscreen_surface->Release();
        s.offscreen_surface = nullptr;
    }
    if (s.primary_surface) {
        s.primary_surface->Release();  // in full screen, the back buffers go with it
        s.primary_surface = nullptr;
    }
    s.back_surface = nullptr;  // released with one of the two above
    if (s.ddraw) {
        s.ddraw->RestoreDisplayMode();
        s.ddraw->SetCooperativeLevel(s.window, DDSCL_NORMAL);
        s.ddraw->Release();
        s.ddraw = nullptr;
    }
    DestroyWindow(s.window);
    if (s.ddraw_library) {
        FreeLibrary(s.ddraw_library);
        s.ddraw_library = nullptr;
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}

int display_pointer(int* x, int* y)
{
    DisplayState& s = display_state;
    int over = 0;
    POINT at{};
    RECT client{};
    // Another window in front, or the pointer beside ours, is not over the picture.
    if (s.window && GetCursorPos(&at) && WindowFromPoint(at) == s.window && ScreenToClient(s.window, &at) &&
        GetClientRect(s.window, &client) && s.width > 0 && s.height > 0) {
        const RECT area = picture_area(client);
        const std::int64_t dx = std::int64_t(at.x) - area.left, dy = std::int64_t(at.y) - area.top;
        const std::int64_t w = area.right - area.left, h = area.bottom - area.top;
        if (dx >= 0 && dy >= 0 && dx < w && dy < h) {
            s.pointer_x = std::int32_t(dx * s.width / w);
            s.pointer_y = std::int32_t(dy * s.height / h);
            s.pointer_seen = 1;
            over = 1;
        }
    }
    if (x)
        *x = s.pointer_seen ? s.pointer_x : -1;
    if (y)
        *y = s.pointer_seen ? s.pointer_y : -1;
    return over;
}

int display_wheel()
{
    DisplayState& s = display_state;
    const std::int32_t notches = s.wheel / WHEEL_DELTA;  // toward zero: a partial notch stays
    s.wheel -= notches * WHEEL_DELTA;
    return notches;
}

namespace {

// The rotation waits for display_wheel; bounded, so that no flood of messages overflows it.
void add_wheel(WPARAM wParam)
{
    constexpr std::int32_t LIMIT = 1 << 24;
    const std::int32_t sum = display_state.wheel + GET_WHEEL_DELTA_WPARAM(wParam);
    display_state.wheel = sum > LIMIT ? LIMIT : sum < -LIMIT ? -LIMIT : sum;
}

}  // namespace

LRESULT CALLBACK display_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DisplayState& s = display_state;
    if (message == WM_MOUSEWHEEL) {  // in both modes, for display_wheel
        add_wheel(wParam);
        return 0;
    }
    if (s.windowed) {
        switch (message) {
        case WM_PAINT:
            // Also reached before the surfaces exist, or after they failed.
            if (s.primary_surface && s.offscreen_surface)
                blit_to_window();
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_CLOSE:
        case WM_KEYDOWN:  // Escape is the frame loop's to see
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFFFFFF0u) == ZOOM_COMMANDS) {
                zoom(window, wParam);
                return 0;
            }
            return DefWindowProcA(window, message, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    switch (message) {
    case WM_KEYDOWN:
        if ((wParam & 0xFF) != VK_ESCAPE)
            return 0;
        [[fallthrough]];
    case WM_CLOSE:
        display_close();
        display_exit_process(0);
    case WM_ACTIVATEAPP:
        s.app_active = std::int32_t(wParam);
        return 0;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
