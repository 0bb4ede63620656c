// What the web backend's two halves share: win32.cpp owns the window (the page),
// its messages and the keyboard; ddraw.cpp puts surfaces on the page's canvas.
#pragma once

#include <windows.h>

// Queues a message for the window procedure, as the platform's own would arrive.
void backend_post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The application took the screen (or gave it back): WM_ACTIVATEAPP once per change,
// active only while the page is also visible.
void backend_activate(HWND window, bool active);
