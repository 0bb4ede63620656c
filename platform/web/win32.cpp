// Win32 and the millisecond timer on a web page. The page is the one screen: a
// window is an entry of a small table, its messages come from the page's keyboard,
// wheel and visibility events (gathered by JavaScript into a bounded queue, read here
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
    std::array<UINT_PTR, 9> menu_items;  // appended to the system menu: Alt+1 to Alt+9
    int menu_item_count;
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

// The page's events, kept in JavaScript until asked for: keys and buttons down now
// and pressed since the last query (virtual-key codes: KeyboardEvent.keyCode follows
// them, KeyboardEvent.code tells the sides and the keypad), the pointer's last place,
// and a queue of key-downs, wheel turns, Alt+digits and visibility changes that
// drops the oldest when full. Positions are in the page's pixels (below).
EM_JS(void, web_input_start, (int queue_length), {
    if (Module.morvainInput)
        return;
    const input = {down : new Uint8Array(256), pressed : new Uint8Array(256), queue : [], visible : !document.hidden,
                   x : 0, y : 0};
    Module.morvainInput = input;
    const push = function(message, value) {
        if (input.queue.length >= queue_length)
            input.queue.shift();
        input.queue.push([ message, value ]);
    };
    // The side-blind code is down while either side's is, as on Windows.
    const SIDES = {ShiftLeft : [ 0xA0, 0x10 ], ShiftRight : [ 0xA1, 0x10 ], ControlLeft : [ 0xA2, 0x11 ],
                   ControlRight : [ 0xA3, 0x11 ], AltLeft : [ 0xA4, 0x12 ], AltRight : [ 0xA5, 0x12 ]};
    const KEYPAD = {NumpadMultiply : 0x6A, NumpadAdd : 0x6B, NumpadSubtract : 0x6D, NumpadDecimal : 0x6E,
                    NumpadDivide : 0x6F, NumpadEnter : 0x0D};
    const codes = function(event) {
        if (SIDES[event.code])
            return SIDES[event.code];
        if (/^Numpad[0-9]$/.test(event.code))
            return [0x60 + Number(event.code.charAt(6))];
        if (KEYPAD[event.code])
            return [KEYPAD[event.code]];
        return [event.keyCode & 255];
    };
    const press = function(key) {
        if (!input.down[key])
            input.pressed[key] = 1;
        input.down[key] = 1;
    };
    const release = function(key) { input.down[key] = 0; };
    const releaseSide = function(side, both) {
        release(side);
        let other = side ^ 1;
        input.down[both] = input.down[other];
    };
    window.addEventListener("keydown", function(event) {
        const keys = codes(event);
        keys.forEach(press);
        // Alt+1 to Alt+9 stand for the system menu's items, which a page has not.
        if (event.altKey && /^Digit[1-9]$/.test(event.code)) {
            event.preventDefault();
            if (!event.repeat)
                push(0x0112, Number(event.code.charAt(5)) - 1);  // WM_SYSCOMMAND, the item's index
            return;
        }
        push(0x0100, keys[keys.length - 1]);  // WM_KEYDOWN, side-blind, repeats included as on Windows
    });
    window.addEventListener("keyup", function(event) {
        const keys = codes(event);
        if (keys.length == 2)
            releaseSide(keys[0], keys[1]);
        else
            release(keys[0]);
    });
    // Keys and buttons held while the page lost the focus never report their release.
    window.addEventListener("blur", function() { input.down.fill(0); });
    document.addEventListener("visibilitychange", function() {
        input.visible = !document.hidden;
        push(0x001C, input.visible ? 1 : 0);  // WM_ACTIVATEAPP
    });
    // Buttons as VK_LBUTTON, VK_MBUTTON, VK_RBUTTON; pressed on the canvas, released anywhere.
    const BUTTONS = [ 0x01, 0x04, 0x02 ];
    const where = function(event) {
        input.x = event.clientX;
        input.y = event.clientY;
    };
    window.addEventListener("pointermove", where);
    window.addEventListener("pointerdown", function(event) {
        where(event);
        if (event.target === Module.canvas && BUTTONS[event.button] !== undefined)
            press(BUTTONS[event.button]);
    });
    window.addEventListener("pointerup", function(event) {
        where(event);
        if (BUTTONS[event.button] !== undefined)
            release(BUTTONS[event.button]);
    });
    if (Module.canvas) {
        Module.canvas.addEventListener("contextmenu", function(event) { event.preventDefault(); });
        // WM_MOUSEWHEEL's rotation, WHEEL_DELTA (120) a notch, positive away from the
        // user: a notch scrolls 100 device pixels (Chromium's CSS pixels shrink them
        // by the device's ratio), or 3 lines, or a page.
        Module.canvas.addEventListener("wheel", function(event) {
            event.preventDefault();
            where(event);
            const per = event.deltaMode == 1 ? 40 : event.deltaMode == 2 ? 120 : 1.2 * (window.devicePixelRatio || 1);
            const delta = Math.max(-32768, Math.min(32767, Math.round(-event.deltaY * per)));
            if (delta != 0)
                push(0x020A, delta);
        }, {passive : false});
    }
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
    HEAP32[value >> 2] = event[1];
    return 1;
});

// Positions and sizes are in page pixels: CSS pixels times devicePixelRatio, over its
// whole part. So that every canvas pixel covers whole device pixels, one page pixel is
// that whole part of device pixels (1 on most screens, 2 on one of ratio 2 or 2.5).

// The pointer's last place on the page, in page pixels.
EM_JS(void, web_cursor, (int* x, int* y), {
    const input = Module.morvainInput;
    const ratio = window.devicePixelRatio || 1;
    const unit = ratio / Math.max(1, Math.floor(ratio));
    HEAP32[x >> 2] = Math.floor(input.x * unit);
    HEAP32[y >> 2] = Math.floor(input.y * unit);
});

// The canvas's place and size as the page shows it, in page pixels; 0 without one.
EM_JS(int, web_canvas_rect, (int* rect), {
    const canvas = Module.canvas;
    if (!canvas)
        return 0;
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const unit = ratio / Math.max(1, Math.floor(ratio));
    HEAP32[rect >> 2] = Math.round(box.left * unit);
    HEAP32[(rect >> 2) + 1] = Math.round(box.top * unit);
    HEAP32[(rect >> 2) + 2] = Math.round(box.right * unit);
    HEAP32[(rect >> 2) + 3] = Math.round(box.bottom * unit);
    return 1;
});

// Whether the canvas is what lies at the page pixel (x, y): another element over it,
// or a place outside it, is not.
EM_JS(int, web_canvas_at, (int x, int y), {
    const ratio = window.devicePixelRatio || 1;
    const unit = ratio / Math.max(1, Math.floor(ratio));
    const element = document.elementFromPoint((x + 0.5) / unit, (y + 0.5) / unit);
    return element && element === Module.canvas ? 1 : 0;
});

// A window's client size shows as the canvas's size on the page: width x height page
// pixels, so that the zoom's integer factors stay crisp on any device.
EM_JS(void, web_window_size, (int width, int height), {
    const canvas = Module.canvas;
    if (!canvas)
        return;
    const ratio = window.devicePixelRatio || 1;
    const unit = ratio / Math.max(1, Math.floor(ratio));
    canvas.style.width = width / unit + "px";
    canvas.style.height = height / unit + "px";
    if (Module.onWindowSize)
        Module.onWindowSize(width / unit, height / unit);
});

EM_JS(int, web_page_visible, (), { return Module.morvainInput.visible ? 1 : 0; });

EM_JS(int, web_screen_size, (int height), {
    return Math.floor((height ? window.innerHeight : window.innerWidth) * (window.devicePixelRatio || 1) /
                      Math.max(1, Math.floor(window.devicePixelRatio || 1)));
});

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

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR, DWORD dwStyle, int, int, int nWidth, int nHeight, HWND,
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
        windows[i] = Window{true, procedure, RECT{0, 0, nWidth, nHeight}, {}, 0};
        if (!(dwStyle & WS_POPUP))  // a window: the canvas at its client size
            web_window_size(nWidth, nHeight);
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
    return reinterpret_cast<HMENU>(hWnd);  // no menu on a page: Alt+1 to Alt+9 choose the items
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT, UINT_PTR uIDNewItem, LPCSTR)
{
    Window* window = window_of(reinterpret_cast<HWND>(hMenu));
    if (!window || window->menu_item_count == int(window->menu_items.size()))
        return FALSE;
    window->menu_items[std::size_t(window->menu_item_count++)] = uIDNewItem;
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
    window->client = RECT{0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
    web_window_size(int(window->client.right), int(window->client.bottom));  // the page centres it
    return TRUE;
}

// The client area is the canvas where the page shows it, whatever scale the page gives it.
BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    int rect[4] = {};
    if (!window_of(hWnd) || !lpPoint)
        return FALSE;
    web_canvas_rect(rect);
    lpPoint->x += rect[0];
    lpPoint->y += rect[1];
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    int rect[4] = {};
    if (!window_of(hWnd) || !lpPoint)
        return FALSE;
    web_canvas_rect(rect);
    lpPoint->x -= rect[0];
    lpPoint->y -= rect[1];
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    const Window* window = window_of(hWnd);
    if (!window || !lpRect)
        return FALSE;
    int rect[4] = {};
    *lpRect = web_canvas_rect(rect) ? RECT{0, 0, rect[2] - rect[0], rect[3] - rect[1]} : window->client;
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    web_input_start(QUEUE_LENGTH);
    int x = 0, y = 0;
    web_cursor(&x, &y);
    *lpPoint = POINT{x, y};
    return TRUE;
}

HWND WINAPI WindowFromPoint(POINT Point)
{
    return web_canvas_at(int(Point.x), int(Point.y)) ? first_window() : nullptr;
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
    LPARAM lParam = 0;
    if (message == WM_SYSCOMMAND) {  // Alt+digit: the value is the item's index
        const Window* window = window_of(target);
        if (!window || int(value) >= window->menu_item_count)
            return PeekMessageA(lpMsg, hWnd, 0, 0, 0);
        value = std::uint32_t(window->menu_items[value]);
    } else if (message == WM_MOUSEWHEEL) {  // the signed rotation in the high word, the place in lParam
        POINT at{};
        GetCursorPos(&at);
        value = (value & 0xFFFF) << 16;
        lParam = LPARAM(std::uint16_t(at.x)) | LPARAM(std::uint16_t(at.y)) << 16;
    }
    if (message == WM_ACTIVATEAPP) {
        // Visibility matters only while the screen is taken; report changes only.
        const bool now = taken_screen && value != 0;
        if (now == reported_active)
            return PeekMessageA(lpMsg, hWnd, 0, 0, 0);
        reported_active = now;
        value = now ? 1 : 0;
    }
    *lpMsg = MSG{target, message, value, lParam, timeGetTime(), {}};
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
    if (vKey < 0 || vKey > 255)
        return 0;
    web_input_start(QUEUE_LENGTH);
    return SHORT(web_key_state(vKey));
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
