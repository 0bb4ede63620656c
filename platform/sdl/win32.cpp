// Win32 on SDL: windows, the message queue, keys, cursor, screen metrics, the
// screen-saver switch, "ddraw.dll" and the process services. SDL's events become
// the window messages the display device handles; DirectDraw is ddraw.cpp's.
#include <poll.h>
#include <sched.h>
#include <strings.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <ddraw.h>
#include <mmsystem.h>
#include <windows.h>

#include "platform/sdl/backend.h"

namespace {

constexpr int WINDOW_COUNT = 4;
constexpr int CLASS_COUNT = 4;
constexpr int QUEUE_CAPACITY = 64;

BackendWindow windows[WINDOW_COUNT];

struct WindowClass {
    char name[64];
    WNDCLASSA record;
};
WindowClass classes[CLASS_COUNT];
int class_count;

// A ring of waiting messages; the display pumps every frame, so it never fills
// unless input floods in, and then the newest messages are dropped.
MSG queue[QUEUE_CAPACITY];
int queue_first;
int queue_length;

// Per virtual-key code: down now, and pressed since the last GetAsyncKeyState.
bool key_down[256];
bool key_pressed[256];

bool app_active;

int video_state;  // 0 not tried, 1 running, -1 unavailable
bool events_running;  // SDL's events, also without video

// The frame loop queries its key, then empties the message queue: the key query
// pumps SDL's events, and the message loop that follows pumps only when no key
// query has since the previous loop ran dry. A loop of messages alone still
// pumps at every peek.
bool pumped_for_messages;

// Bumped whenever a window surface may have been remade (a window made, resized or
// destroyed): what ddraw.cpp drew around a window surface must then be redrawn.
unsigned surface_generation;

// Handles that are no pointers to anything of ours: tokens compared by address.
char ddraw_module_token;
char arrow_cursor_token;
HCURSOR current_cursor = reinterpret_cast<HCURSOR>(&arrow_cursor_token);
SDL_Cursor* arrow_cursor;

HWND handle_of(const BackendWindow& window)
{
    return reinterpret_cast<HWND>(const_cast<BackendWindow*>(&window));
}

BackendWindow* window_of_sdl(Uint32 id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    for (BackendWindow& window : windows)
        if (sdl && window.sdl == sdl)
            return &window;
    return nullptr;
}

// Messages that stand for a state (repaint, cursor) are queued once.
bool is_waiting(HWND window, UINT message)
{
    for (int i = 0; i < queue_length; ++i) {
        const MSG& waiting = queue[(queue_first + i) % QUEUE_CAPACITY];
        if (waiting.hwnd == window && waiting.message == message)
            return true;
    }
    return false;
}

// SDL's key codes as virtual-key codes; 0 for a key without one here.
int virtual_key(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 0x70 + (key - SDLK_F1);
    switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: return 0x0D;
    case SDLK_SPACE: return 0x20;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    default: return 0;
    }
}

void key_event(const SDL_KeyboardEvent& event)
{
    const int vk = virtual_key(event.keysym.sym);
    if (event.type == SDL_KEYUP) {
        key_down[vk] = false;
        return;
    }
    key_down[vk] = true;
    key_pressed[vk] = true;

    BackendWindow* window = window_of_sdl(event.windowID);
    if (!window)
        return;
    // SDL has no system menu: Alt+1 to Alt+9 choose its appended items.
    if ((event.keysym.mod & KMOD_ALT) && vk >= '1' && vk <= '9') {
        const int item = vk - '1';
        if (item < window->menu_item_count && !event.repeat)
            backend_post(handle_of(*window), WM_SYSCOMMAND, window->menu_items[item], 0);
        return;
    }
    if (vk != 0) {
        const LPARAM flags = 1 | LPARAM(event.keysym.scancode & 0xFF) << 16 | LPARAM(event.repeat ? 1 : 0) << 30;
        backend_post(handle_of(*window), WM_KEYDOWN, WPARAM(vk), flags);
    }
}

void window_event(const SDL_WindowEvent& event)
{
    BackendWindow* window = window_of_sdl(event.windowID);
    if (!window)
        return;
    const HWND handle = handle_of(*window);
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:  // the window manager's close, WM_DELETE_WINDOW on X
        backend_post(handle, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        ++surface_generation;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (!is_waiting(handle, WM_PAINT))
            backend_post(handle, WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_ENTER:
        if (!is_waiting(handle, WM_SETCURSOR))
            backend_post(handle, WM_SETCURSOR, WPARAM(handle), 1);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        backend_activate(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        backend_activate(false);
        break;
    default:
        break;
    }
}

// SIGINT or SIGTERM, seen by the last pump: every window got a close request.
bool ending;

// The end of the program asked for: a close request to every window, whose
// procedure may end the process itself (full screen does); a window that stays
// (windowed ignores close requests) or none at all, and the next pump ends it,
// as a console program's default handler of Ctrl+C does.
void end_asked()
{
    if (ending)
        ExitProcess(0);
    ending = true;
    bool asked = false;
    for (const BackendWindow& window : windows)
        if (window.sdl) {
            backend_post(handle_of(window), WM_CLOSE, 0, 0);
            asked = true;
        }
    if (!asked)
        ExitProcess(0);
}

// Moves everything SDL has seen into the queue and the key table.
void pump()
{
    if (ending || backend_end_asked())
        end_asked();
    if (!events_running)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            end_asked();
            break;
        case SDL_WINDOWEVENT:
            window_event(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(event.key);
            break;
        case SDL_MOUSEMOTION:
            if (BackendWindow* window = window_of_sdl(event.motion.windowID))
                if (!is_waiting(handle_of(*window), WM_SETCURSOR))
                    backend_post(handle_of(*window), WM_SETCURSOR, WPARAM(handle_of(*window)), 1);
            break;
        default:
            break;
        }
    }
}

void show_cursor(HCURSOR cursor)
{
    if (video_state != 1)
        return;
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (!arrow_cursor)
        arrow_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow_cursor)
        SDL_SetCursor(arrow_cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

// Reaching no display, SDL falls back on its offscreen driver, which shows
// nothing: a stand-in that must not switch itself on unasked. Only a driver
// named in SDL_VIDEODRIVER may be one of those.
bool shows_nothing_unasked()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !asked || !std::strstr(asked, driver);
}

// Escape typed into the terminal that started the program, while no window exists
// to take keys. Only when standard input is that terminal and the program is its
// foreground job: a pipe, a file or a program run in the background is never read
// from, nor is its terminal changed.
termios terminal_saved;
bool terminal_changed;

bool terminal_ours()
{
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// A program stopped and put in the background since has had its terminal's
// settings put back by the shell, which now owns it: then nothing is touched.
void terminal_restore()
{
    if (terminal_changed && terminal_ours())
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal_saved);
    terminal_changed = false;
}

// Keys come one by one, unechoed, without waiting for Enter; Ctrl+C and Ctrl+Z
// keep their signals. Checked at every look: after Ctrl+Z and fg the shell has
// put its own settings back.
bool terminal_take()
{
    termios now;
    if (tcgetattr(STDIN_FILENO, &now) != 0)
        return false;
    if (!(now.c_lflag & ICANON))
        return true;
    if (!terminal_changed) {
        terminal_saved = now;
        static bool registered;
        if (!registered)
            registered = std::atexit(terminal_restore) == 0;
    }
    termios keys = now;
    keys.c_lflag &= tcflag_t(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0)
        return false;
    terminal_changed = true;
    return true;
}

// Whether Escape alone was typed since the last look: a read of the one byte
// 0x1B. Arrows and function keys send sequences that begin with it, read whole.
bool terminal_escape()
{
    if (!terminal_ours() || !terminal_take())
        return false;
    bool escape = false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    unsigned char bytes[64];
    while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN)) {
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0)
            break;
        escape = escape || (n == 1 && bytes[0] == 0x1B);
    }
    return escape;
}

// A window on the screen takes the keys; a hidden one (left by a display that
// could not take the screen) takes none.
bool any_window_shown()
{
    for (const BackendWindow& window : windows)
        if (window.sdl && (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_SHOWN))
            return true;
    return false;
}

// The X server this backend runs on, as DISPLAY names it.
const char* display_name()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

}  // namespace

void backend_no_display(const char* why)
{
    // Once: the display device tries several modes, and the program runs on.
    static bool said;
    if (said)
        return;
    said = true;
    std::fprintf(stderr, "can't open the display: %s; running on without it until %s\n", why,
                 terminal_ours() ? "Escape typed here, Ctrl+C or SIGTERM" : "Ctrl+C or SIGTERM");
}

bool backend_video()
{
    if (video_state == 0) {
        // SDL's X11 driver only, unless the user names others: this backend
        // runs on X (x11.cpp), and probing for Wayland without one prints an
        // unrelated complaint about XDG_RUNTIME_DIR.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
        // The window surface in the server's own 16- and 15-bit formats, not a
        // 32-bit texture; the screen saver left alone until asked; close requests
        // as window events, not as the end of the program.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // SDL prefers DirectColor visuals, whose pixels reach the screen through a
        // colour map that nobody installs without a window manager; TrueColor shows
        // the surface's values as they are. A user's own setting is kept.
        setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
        // SIGINT and SIGTERM are ours (backend_catch_end_signals), SDL's handler
        // would only queue an event that a program held up in Xlib never reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        backend_catch_end_signals();
        // A server that never answers would hold the start for ever.
        constexpr int ANSWER_MS = 5000;
        const char* drivers = std::getenv("SDL_VIDEODRIVER");
        const bool on_x = display_name()[0] != '\0' && (!drivers || !*drivers || std::strstr(drivers, "x11"));
        if (on_x && !backend_x_server_answers(ANSWER_MS)) {
            video_state = -1;
            const std::string why = std::string("the X server \"") + display_name() + "\" did not answer within " +
                                    std::to_string(ANSWER_MS / 1000) + " s";
            backend_no_display(why.c_str());
            return false;
        }
        events_running = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
        video_state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
        if (video_state == 1 && shows_nothing_unasked()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            video_state = -1;
        }
        if (video_state == 1) {
            backend_watch_x_server();
        } else if (display_name()[0] == '\0') {
            backend_no_display("no X server is named (DISPLAY is empty or unset)");
        } else {
            const std::string why = std::string("the X server \"") + display_name() + "\" can't be reached (" +
                                    SDL_GetError() + ")";
            backend_no_display(why.c_str());
        }
    }
    return video_state == 1;
}

BackendWindow* backend_window(HWND window)
{
    for (BackendWindow& entry : windows)
        if (handle_of(entry) == window && entry.sdl)
            return &entry;
    return nullptr;
}

void backend_post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (queue_length == QUEUE_CAPACITY)
        return;
    MSG& entry = queue[(queue_first + queue_length++) % QUEUE_CAPACITY];
    entry = MSG{window, message, wParam, lParam, timeGetTime(), POINT{0, 0}};
}

void backend_activate(bool active)
{
    if (active == app_active)
        return;
    app_active = active;
    for (const BackendWindow& window : windows)
        if (window.sdl)
            backend_post(handle_of(window), WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

unsigned backend_surface_generation()
{
    return surface_generation;
}

Uint32 backend_desktop_format()
{
    SDL_DisplayMode mode;
    if (!backend_video() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return SDL_PIXELFORMAT_UNKNOWN;
    return mode.format;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass)
{
    if (!wndClass || !wndClass->lpszClassName || !wndClass->lpfnWndProc || class_count == CLASS_COUNT ||
        std::strlen(wndClass->lpszClassName) >= sizeof classes[0].name)
        return 0;
    for (int i = 0; i < class_count; ++i)
        if (std::strcmp(classes[i].name, wndClass->lpszClassName) == 0)
            return 0;  // already registered
    WindowClass& entry = classes[class_count++];
    std::strcpy(entry.name, wndClass->lpszClassName);
    entry.record = *wndClass;
    entry.record.lpszClassName = entry.name;
    return ATOM(class_count);
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                            int nHeight, HWND, HMENU, HINSTANCE, LPVOID)
{
    const WindowClass* window_class = nullptr;
    for (int i = 0; i < class_count; ++i)
        if (lpClassName && std::strcmp(classes[i].name, lpClassName) == 0)
            window_class = &classes[i];
    if (!window_class || !backend_video())
        return nullptr;

    BackendWindow* entry = nullptr;
    for (BackendWindow& window : windows)
        if (!window.sdl && !entry)
            entry = &window;
    if (!entry)
        return nullptr;

    // The window manager draws the frame of an overlapped window outside its client
    // area (see AdjustWindowRect); a popup has none. Windows appear when shown,
    // or, full screen, when the application takes the screen.
    const Uint32 flags = SDL_WINDOW_HIDDEN | ((dwStyle & WS_POPUP) ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
    entry->sdl = SDL_CreateWindow(lpWindowName ? lpWindowName : "", X, Y, nWidth > 0 ? nWidth : 1,
                                  nHeight > 0 ? nHeight : 1, flags);
    if (!entry->sdl)
        return nullptr;
    ++surface_generation;
    entry->procedure = window_class->record.lpfnWndProc;
    entry->class_cursor = window_class->record.hCursor;
    entry->menu_item_count = 0;
    return handle_of(*entry);
}

BOOL WINAPI ShowWindow(HWND hWnd, int)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window)
        return FALSE;
    const BOOL was_visible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    return was_visible;
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD, BOOL)
{
    // Frames are the window manager's, outside the client area: the window's
    // size here is its client size.
    return lpRect ? TRUE : FALSE;
}

int WINAPI GetSystemMetrics(int nIndex)
{
    SDL_DisplayMode mode;
    if ((nIndex != SM_CXSCREEN && nIndex != SM_CYSCREEN) || !backend_video() ||
        SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 0;
    return nIndex == SM_CXSCREEN ? mode.w : mode.h;
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window)
        return nullptr;
    if (bRevert) {
        window->menu_item_count = 0;
        return nullptr;
    }
    return reinterpret_cast<HMENU>(window);
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR)
{
    BackendWindow* window = backend_window(reinterpret_cast<HWND>(hMenu));
    if (!window || uFlags != MF_STRING || window->menu_item_count == int(std::size(window->menu_items)))
        return FALSE;
    window->menu_items[window->menu_item_count++] = uIDNewItem;
    return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    if (hInstance || lpCursorName != IDC_ARROW)
        return nullptr;
    return reinterpret_cast<HCURSOR>(&arrow_cursor_token);
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor)
{
    const HCURSOR previous = current_cursor;
    current_cursor = hCursor;
    show_cursor(hCursor);
    return previous;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window)
        return FALSE;
    SDL_SetWindowPosition(window->sdl, X, Y);
    SDL_SetWindowSize(window->sdl, cx > 0 ? cx : 1, cy > 0 ? cy : 1);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window || !lpPoint)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    lpPoint->x += x;
    lpPoint->y += y;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window || !lpRect)
        return FALSE;
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    *lpRect = RECT{0, 0, width, height};
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM, LPARAM)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window)
        return 0;
    switch (Msg) {
    case WM_SETCURSOR:  // the class's cursor
        SetCursor(window->class_cursor);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!pumped_for_messages)
        pump();
    for (int i = 0; i < queue_length; ++i) {
        const int at = (queue_first + i) % QUEUE_CAPACITY;
        const MSG& waiting = queue[at];
        const bool in_range = (wMsgFilterMin == 0 && wMsgFilterMax == 0) ||
                              (waiting.message >= wMsgFilterMin && waiting.message <= wMsgFilterMax);
        if ((hWnd && waiting.hwnd != hWnd) || !in_range)
            continue;
        *lpMsg = waiting;
        if (wRemoveMsg & PM_REMOVE) {
            for (int j = i; j > 0; --j)  // close the gap, keeping the order
                queue[(queue_first + j) % QUEUE_CAPACITY] = queue[(queue_first + j - 1) % QUEUE_CAPACITY];
            queue_first = (queue_first + 1) % QUEUE_CAPACITY;
            --queue_length;
        }
        return TRUE;
    }
    pumped_for_messages = false;  // this loop ran dry: the next peek pumps unless a key query does first
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG*)
{
    return FALSE;  // no character messages in this subset
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    BackendWindow* window = lpMsg ? backend_window(lpMsg->hwnd) : nullptr;
    if (!window)
        return 0;
    return window->procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window)
        return FALSE;
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    ++surface_generation;
    // Its waiting messages go with it.
    int kept = 0;
    for (int i = 0; i < queue_length; ++i) {
        const MSG waiting = queue[(queue_first + i) % QUEUE_CAPACITY];
        if (waiting.hwnd != hWnd)
            queue[(queue_first + kept++) % QUEUE_CAPACITY] = waiting;
    }
    queue_length = kept;
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID, UINT)
{
    if (uiAction != SPI_SETSCREENSAVEACTIVE || !backend_video())
        return FALSE;
    if (uiParam)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
    return TRUE;
}

SHORT WINAPI GetAsyncKeyState(int vKey)
{
    if (vKey < 0 || vKey > 255)
        return 0;
    pump();
    pumped_for_messages = true;
    if (vKey == VK_ESCAPE && !any_window_shown() && terminal_escape())
        key_pressed[VK_ESCAPE] = true;
    // Bit 15: down now; bit 0: pressed since the previous query, so that a tap
    // between two queries is not lost.
    const int state = (key_down[vKey] ? 0x8000 : 0) | (key_pressed[vKey] ? 1 : 0);
    key_pressed[vKey] = false;
    return SHORT(state);
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || strcasecmp(lpLibFileName, "ddraw.dll") != 0)
        return nullptr;
    return reinterpret_cast<HMODULE>(&ddraw_module_token);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (hModule != reinterpret_cast<HMODULE>(&ddraw_module_token) || !lpProcName ||
        std::strcmp(lpProcName, "DirectDrawCreate") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DirectDrawCreate));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    return hLibModule == reinterpret_cast<HMODULE>(&ddraw_module_token) ? TRUE : FALSE;
}

void WINAPI Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        sched_yield();  // the rest of the time slice
        return;
    }
    timespec duration{time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
    }
}

void WINAPI ExitProcess(UINT uExitCode)
{
    if (video_state == 1)
        SDL_Quit();
    std::exit(int(uExitCode));
}

DWORD WINAPI timeGetTime()
{
    // Milliseconds of the monotonic clock, cut to 32 bits: the counter wraps at 2^32.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return DWORD(std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u);
}
