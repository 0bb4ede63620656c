// What the SDL backend's two halves share: the window table, the message queue
// and SDL's start. win32.cpp owns them; ddraw.cpp shows surfaces in the windows.
#pragma once

#include <SDL.h>

#include <windows.h>

// One window: an SDL window and what Win32 keeps with it.
struct BackendWindow {
    SDL_Window* sdl;  // nullptr: the entry is free
    WNDPROC procedure;
    HCURSOR class_cursor;
    UINT_PTR menu_items[9];  // ids appended to the system menu: Alt+1 to Alt+9
    int menu_item_count;
};

// Starts SDL's video once, with the hints the surfaces need; false without a display.
bool backend_video();

// Says once, on stderr, that no display could be opened and why, and how the
// run still ends; the program goes on without one.
void backend_no_display(const char* why);

// The depth of the X server the window is on; 0 when unknown.
int backend_x_depth(SDL_Window* window);

// Ends the program with one line on stderr and status 1 when the X server goes away.
void backend_watch_x_server();

// Whether the X server named in DISPLAY answers a new connection within the
// time given (Xlib alone would wait for ever); true when it cannot tell.
bool backend_x_server_answers(int timeout_ms);

// From here on SIGINT and SIGTERM ask the program to end (backend_end_asked),
// and the process ends with status 0 within a second of either, whatever the X
// server does.
void backend_catch_end_signals();
bool backend_end_asked();

// The entry behind a handle, or nullptr for a handle that is no live window.
BackendWindow* backend_window(HWND window);

// Queues a message for the window procedure, as the platform's own would arrive.
void backend_post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The application took the screen (or lost it): WM_ACTIVATEAPP once per change.
void backend_activate(bool active);

// Changes whenever a window surface may have been remade (a window made, resized
// or destroyed): anything drawn around the picture must then be drawn again.
unsigned backend_surface_generation();

// The screen's pixel format, as the X server runs it.
Uint32 backend_desktop_format();
