// The display device's state, for tests that must start from a closed display
// or look at what an open left behind. Only display/display.cpp changes it.
#pragma once

#include <cstdint>

#include <ddraw.h>
#include <windows.h>

#include "display/convert.h"

struct DisplayState {
    std::int32_t windowed;
    std::int32_t width;
    std::int32_t height;
    std::int32_t outer_width;   // windowed: the whole window at open, the base of the zoom
    std::int32_t outer_height;
    HWND window;
    HMENU system_menu;
    WNDCLASSA window_class;
    std::int32_t app_active;    // wParam of the latest WM_ACTIVATEAPP
    HMODULE ddraw_library;
    IDirectDraw* ddraw;
    IDirectDrawSurface* primary_surface;
    IDirectDrawSurface* back_surface;      // windowed: offscreen_surface itself
    IDirectDrawSurface* offscreen_surface;
    IDirectDrawClipper* clipper;
    Converter selected_converter;
    std::int32_t wheel;            // WM_MOUSEWHEEL rotation not yet taken by display_wheel
    std::int32_t pointer_seen;     // 1 once the pointer was over the picture
    std::int32_t pointer_x;        // where it was last seen there, in canvas pixels
    std::int32_t pointer_y;
};

extern DisplayState display_state;
