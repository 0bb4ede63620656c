// Win32 and the millisecond timer on a web page. The page is the one screen: a
// window is an entry of a small table, its messages come from the page's keyboard
// and visibility events (gathered by JavaScript into a bounded queue, read here
// only when the program asks), the clock is performance.now(), and Sleep yields to
// the browser through Asyncify, so the demo's blocking loop runs unchanged.
// ExitProcess ends the run; the page shows the status (demo/web/index.html).
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include <ddraw.h>
#include <mmsystem.h>
#include <windows.h>

#include "platform/web/backend.h"

namespace {

constexpr int CLASS_COUNT = 4;
constexpr int WINDOW_COUNT = 4;
constexpr int QUEUE_LENGTH = 64;
constexpr int SCREEN_WIDTH = 640;  // the canvas before a display mode is set
constexpr int SCREEN_HEIGHT = 480;

struct WindowClass {
    char name[64];
    WNDPROC procedure;
};

struct Window {
    bool used;
    WNDPROC procedure;
    RECT client;
};

std::array<WindowClass, CLASS_COUNT> classes{};
std::array<Window, WINDOW_COUNT> windows{};

// Messages posted by the backend itself (activation), read before the page's events.
std::array<MSG, QUEUE_LENGTH> posted{};
int posted_first = 0;
int posted_count = 0;

bool taken_screen = false;  // what backend_activate was last told
bool reported_active = false;

// A non-null handle for our one library, which holds DirectDrawCreate only.
HMODULE const DDRAW_MODULE = reinterpret_cast<HMODULE>(std::uintptr_t(0xDD));

Window* window_of(HWND handle)
{
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(handle);
    if (index < 1 || index > windows.size() || !windows[index - 1].used)
        return nullptr;
    return &windows[index - 1];
}

HWND first_window()
{
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (windows[i].used)
            return reinterpret_cast<HWND>(i + 1);
    return nullptr;
}

}  // namespace

// The page's events, kept in JavaScript until asked for: keys down now and pressed
// since the last query (virtual-key codes, which KeyboardEvent.keyCode follows),
// and a queue of key-downs and visibility changes that drops the oldest when full.
EM_JS(void, web_input_start, (int queue_length), {
    if (Module.morvainInput)
        return;
    const input = {down : new Uint8Array(256), pressed : new Uint8Array(256), queue : [], visible : !document.hidden};
    Module.morvainInput = input;
    const push = function(message, value) {
        if (input.queue.length >= queue_length)
            input.queue.shift();
        input.queue.push([ message, value ]);
    };
    window.addEventListener("keydown", function(event) {
        const key = event.keyCode & 255;
        if (!input.down[key])
            input.pressed[key] = 1;
        input.down[key] = 1;
        push(0x0100, key);  // WM_KEYDOWN, repeats included as on Windows
    });
    window.addEventListener("keyup", function(event) { input.down[event.keyCode & 255] = 0; });
    // Keys held while the page lost the focus never report their release.
    window.addEventListener("blur", function() { input.down.fill(0); });
    document.addEventListener("visibilitychange", function() {
        input.visible = !document.hidden;
        push(0x001C, input.visible ? 1 : 0);  // WM_ACTIVATEAPP
    });
});

EM_JS(int, web_key_state, (int key), {
    const input = Module.morvainInput;
    const state = (input.down[key] ? 0x8000 : 0) | (input.pressed[key] ? 1 : 0);
    input.pressed[key] = 0;
    return state;
});

EM_JS(int, web_next_event, (std::uint32_t * message, std::uint32_t* value), {
    const event = Module.morvainInput.queue.shift();
    if (!event)
        return 0;
    HEAPU32[message >> 2] = event[0];
    HEAPU32[value >> 2] = event[1];
    return 1;
});

EM_JS(int, web_page_visible, (), { return Module.morvainInput.visible ? 1 : 0; });

EM_JS(int, web_screen_size, (int height), { return height ? window.innerHeight : window.innerWidth; });

EM_JS(void, web_show_cursor, (int shown), {
    if (Module.canvas)
        Module.canvas.style.cursor = shown ? "" : "none";
});

void backend_post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (posted_count == QUEUE_LENGTH)
        return;  // as a full Windows queue: the message is lost
    posted[(posted_first + posted_count) % QUEUE_LENGTH] = MSG{window, message, wParam, lParam, timeGetTime(), {}};
    ++posted_count;
}

void backend_activate(HWND window, bool active)
{
    taken_screen = active;
    const bool now = active && web_page_visible();
    if (now != reported_active) {
        reported_active = now;
        backend_post(window, WM_ACTIVATEAPP, now ? 1 : 0, 0);
    }
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass)
{
    web_input_start(QUEUE_LENGTH);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (classes[i].procedure)
            continue;
        std::strncpy(classes[i].name, wndClass->lpszClassName, sizeof classes[i].name - 1);
        classes[i].procedure = wndClass->lpfnWndProc;
        return ATOM(i + 1);
    }
    return 0;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR, DWORD, int, int, int nWidth, int nHeight, HWND,
                            HMENU, HINSTANCE, LPVOID)
{
    WNDPROC procedure = nullptr;
    for (const WindowClass& c : classes)
        if (c.procedure && std::strcmp(c.name, lpClassName) == 0)
            procedure = c.procedure;
    if (!procedure)
        return nullptr;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].used)
            continue;
        windows[i] = Window{true, procedure, RECT{0, 0, nWidth, nHeight}};
        return reinterpret_cast<HWND>(i + 1);
    }
    return nullptr;
}

BOOL WINAPI ShowWindow(HWND hWnd, int)
{
    return window_of(hWnd) != nullptr;
}

BOOL WINAPI AdjustWindowRect(LPRECT, DWORD, BOOL)
{
    return TRUE;  // the page has no window frames
}

int WINAPI GetSystemMetrics(int nIndex)
{
    const int size = web_screen_size(nIndex == SM_CYSCREEN);
    return size > 0 ? size : (nIndex == SM_CYSCREEN ? SCREEN_HEIGHT : SCREEN_WIDTH);
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL)
{
    return reinterpret_cast<HMENU>(hWnd);  // no menu on a page; the items are accepted and unused
}

BOOL WINAPI AppendMenuA(HMENU, UINT, UINT_PTR, LPCSTR)
{
    return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR)
{
    return reinterpret_cast<HCURSOR>(std::uintptr_t(1));
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor)
{
    web_show_cursor(hCursor != nullptr);
    return nullptr;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int, int, int cx, int cy, UINT)
{
    Window* window = window_of(hWnd);
    if (!window)
        return FALSE;
    window->client = RECT{0, 0, cx, cy};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT)
{
    return window_of(hWnd) != nullptr;  // the client area is the page's origin
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    const Window* window = window_of(hWnd);
    if (!window)
        return FALSE;
    *lpRect = window->client;
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT, UINT, UINT)
{
    if (posted_count > 0) {
        *lpMsg = posted[posted_first];
        posted_first = (posted_first + 1) % QUEUE_LENGTH;
        --posted_count;
        return TRUE;
    }
    std::uint32_t message = 0, value = 0;
    const HWND target = hWnd ? hWnd : first_window();
    if (!target || !web_next_event(&message, &value))
        return FALSE;
    if (message == WM_ACTIVATEAPP) {
        // Visibility matters only while the screen is taken; report changes only.
        const bool now = taken_screen && value != 0;
        if (now == reported_active)
            return PeekMessageA(lpMsg, hWnd, 0, 0, 0);
        reported_active = now;
        value = now ? 1 : 0;
    }
    *lpMsg = MSG{target, message, value, 0, timeGetTime(), {}};
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    Window* window = window_of(lpMsg->hwnd);
    if (!window)
        return 0;
    return window->procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    Window* window = window_of(hWnd);
    if (!window)
        return FALSE;
    *window = Window{};
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT, UINT, PVOID, UINT)
{
    return TRUE;  // a page has no screen saver to switch
}

SHORT WINAPI GetAsyncKeyState(int vKey)
{
    web_input_start(QUEUE_LENGTH);
    return SHORT(web_key_state(vKey & 0xFF));
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    return lpLibFileName && strcasecmp(lpLibFileName, "ddraw.dll") == 0 ? DDRAW_MODULE : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (hModule != DDRAW_MODULE || std::strcmp(lpProcName, "DirectDrawCreate") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DirectDrawCreate));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    return hLibModule == DDRAW_MODULE;
}

// Zero too: the browser gets its turn, as another thread would on Windows.
void WINAPI Sleep(DWORD dwMilliseconds)
{
    emscripten_sleep(dwMilliseconds);
}

[[noreturn]] void WINAPI ExitProcess(UINT uExitCode)
{
    emscripten_force_exit(int(uExitCode));
}

DWORD WINAPI timeGetTime()
{
    // Whole milliseconds, wrapping at 2^32 as the real counter does.
    return DWORD(std::uint64_t(emscripten_get_now()));
}
