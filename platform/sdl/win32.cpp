// Win32 on SDL: windows, the message queue, keys, cursor, screen metrics, the
// screen-saver switch, "ddraw.dll" and the process services. SDL's events become
// the window messages the display device handles; DirectDraw is ddraw.cpp's.
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <strings.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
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

// SDL's key codes as virtual-key codes, Windows' values; 0 for a key without one.
// Letters and digits follow the layout, as on Windows; the keypad gives its own
// codes whatever Num Lock says.
int virtual_key(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

// The side-blind code of a left or right Shift, Control or Alt, as Windows also
// reports it (VK_SHIFT down while either Shift is); 0 for any other key.
int either_side(int vk)
{
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return 0;
    }
}

// A key or button went down or up: its entry, and the side-blind one with it.
void set_key(int vk, bool down)
{
    if (vk <= 0 || vk > 255)
        return;
    key_down[vk] = down;
    if (down)
        key_pressed[vk] = true;
    if (const int both = either_side(vk)) {
        const int other = (vk & 1) ? vk - 1 : vk + 1;
        key_down[both] = down || key_down[other];
        if (down)
            key_pressed[both] = true;
    }
}

void key_event(const SDL_KeyboardEvent& event)
{
    const int vk = virtual_key(event.keysym.sym);
    set_key(vk, event.type == SDL_KEYDOWN);
    if (event.type == SDL_KEYUP || vk == 0)
        return;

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
    const int message_key = either_side(vk) ? either_side(vk) : vk;  // WM_KEYDOWN is side-blind on Windows too
    const LPARAM flags = 1 | LPARAM(event.keysym.scancode & 0xFF) << 16 | LPARAM(event.repeat ? 1 : 0) << 30;
    backend_post(handle_of(*window), WM_KEYDOWN, WPARAM(message_key), flags);
}

// Buttons as the virtual keys Windows gives them.
void button_event(const SDL_MouseButtonEvent& event)
{
    int vk = 0;
    switch (event.button) {
    case SDL_BUTTON_LEFT: vk = VK_LBUTTON; break;
    case SDL_BUTTON_RIGHT: vk = VK_RBUTTON; break;
    case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON; break;
    case SDL_BUTTON_X1: vk = 0x05; break;  // VK_XBUTTON1
    case SDL_BUTTON_X2: vk = 0x06; break;  // VK_XBUTTON2
    default: return;
    }
    set_key(vk, event.type == SDL_MOUSEBUTTONDOWN);
}

// The wheel as WM_MOUSEWHEEL to the window under the pointer: WHEEL_DELTA a notch,
// positive away from the user, finer steps from devices that report them.
void wheel_event(const SDL_MouseWheelEvent& event)
{
    BackendWindow* window = window_of_sdl(event.windowID);
    if (!window)
        return;
    float notches = event.preciseY;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    const long delta = std::lround(double(notches) * WHEEL_DELTA);
    if (delta == 0)
        return;
    const long clamped = delta > 32767 ? 32767 : delta < -32768 ? -32768 : delta;
    POINT at{};
    GetCursorPos(&at);
    const WPARAM wParam = WPARAM(std::uint16_t(clamped)) << 16;
    const LPARAM lParam = LPARAM(std::uint16_t(at.x)) | LPARAM(std::uint16_t(at.y)) << 16;
    backend_post(handle_of(*window), WM_MOUSEWHEEL, wParam, lParam);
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
    static bool pumping;  // the wheel asks for the pointer from inside
    if (ending || backend_end_asked())
        end_asked();
    if (!events_running || pumping)
        return;
    pumping = true;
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
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            button_event(event.button);
            break;
        case SDL_MOUSEWHEEL:
            wheel_event(event.wheel);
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
    pumping = false;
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

namespace {

// The video drivers to try, in order: those SDL_VIDEODRIVER names; else Wayland
// where the desktop runs it (WAYLAND_DISPLAY set), X11 after it for programs of a
// desktop that also offers X; else X11 alone (probing for Wayland without one
// prints an unrelated complaint). Only a driver on the list is ever tried, so SDL
// cannot fall back on its offscreen one, which would open a display nobody sees.
std::string video_drivers()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked)
        return asked;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? "wayland,x11" : "x11";
}

// The Wayland compositor's name, as WAYLAND_DISPLAY gives it.
std::string wayland_name()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

// Why the compositor's socket cannot be used; empty when it is there. Asked before
// SDL tries, which would print libwayland's own complaint and say only "not available".
std::string wayland_socket_problem()
{
    const std::string display = wayland_name();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (display[0] != '/' && !(runtime && *runtime))
        return "XDG_RUNTIME_DIR is unset";
    const std::string socket = display[0] == '/' ? display : std::string(runtime) + "/" + display;
    struct stat status;
    if (stat(socket.c_str(), &status) != 0)
        return socket + ": " + std::strerror(errno);
    return "";
}

bool sdl_has_driver(const std::string& driver)
{
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (driver == SDL_GetVideoDriver(i))
            return true;
    return false;
}

// Why a driver could not start, as the user would put it; empty when nothing
// stands in its way before SDL tries it (error: SDL's reason, once it has).
std::string why_not(const std::string& driver, const char* error)
{
    if (!sdl_has_driver(driver)) {
        std::string known;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
            known += std::string(known.empty() ? "" : ", ") + SDL_GetVideoDriver(i);
        return "SDL has no video driver \"" + driver + "\" (it has " + known + ")";
    }
    if (driver == "wayland") {
        const std::string problem = wayland_socket_problem();
        if (!problem.empty() || error)
            return "the Wayland compositor \"" + wayland_name() + "\" can't be reached (" +
                   (problem.empty() ? error : problem) + ")";
        return "";
    }
    if (driver == "x11" && display_name()[0] == '\0')
        return "no X server is named (DISPLAY is empty or unset)";
    if (!error)
        return "";
    if (driver == "x11")
        return std::string("the X server \"") + display_name() + "\" can't be reached (" + error + ")";
    return "the video driver \"" + driver + "\" failed (" + error + ")";
}

}  // namespace

bool backend_video()
{
    if (video_state == 0) {
        // The screen saver left alone until asked; close requests as window events,
        // not as the end of the program.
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
        const std::string drivers = video_drivers();
        const bool on_x = display_name()[0] != '\0' && drivers.find("x11") != std::string::npos;
        if (on_x && !backend_x_server_answers(ANSWER_MS)) {
            video_state = -1;
            const std::string why = std::string("the X server \"") + display_name() + "\" did not answer within " +
                                    std::to_string(ANSWER_MS / 1000) + " s";
            backend_no_display(why.c_str());
            return false;
        }
        events_running = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
        video_state = -1;
        std::string failures;
        for (std::size_t at = 0; at <= drivers.size() && video_state != 1;) {
            const std::size_t end = std::min(drivers.find(',', at), drivers.size());
            const std::string driver = drivers.substr(at, end - at);
            at = end + 1;
            if (driver.empty())
                continue;
            std::string why = why_not(driver, nullptr);
            if (!why.empty()) {
                failures += (failures.empty() ? "" : ", and ") + why;
                continue;
            }
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
            // The window surface in the server's own 16- and 15-bit formats, not a 32-bit
            // texture; Wayland has no window surface but a texture's.
            if (driver == "wayland")
                SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
            else
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                video_state = 1;
                if (driver == "x11")
                    backend_watch_x_server();
            } else {
                failures += (failures.empty() ? "" : ", and ") + why_not(driver, SDL_GetError());
            }
        }
        if (video_state != 1)
            backend_no_display(failures.empty() ? "SDL_VIDEODRIVER names no video driver" : failures.c_str());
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

namespace {

// Moves a point by the window's client origin on the screen, times sign.
BOOL shift_by_client_origin(HWND hWnd, LPPOINT lpPoint, int sign)
{
    BackendWindow* window = backend_window(hWnd);
    if (!window || !lpPoint)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    lpPoint->x += sign * x;
    lpPoint->y += sign * y;
    return TRUE;
}

}  // namespace

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    return shift_by_client_origin(hWnd, lpPoint, 1);
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    return shift_by_client_origin(hWnd, lpPoint, -1);
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint || video_state != 1)
        return FALSE;
    pump();
    // Over one of our windows, the position its events brought, so that it agrees
    // with the buttons' events; elsewhere the server's (Wayland tells no position
    // outside a window: SDL then gives the last one in it).
    int x = 0, y = 0;
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int left = 0, top = 0;
        SDL_GetMouseState(&x, &y);
        SDL_GetWindowPosition(focus, &left, &top);
        x += left;
        y += top;
    } else {
        SDL_GetGlobalMouseState(&x, &y);
    }
    *lpPoint = POINT{x, y};
    return TRUE;
}

HWND WINAPI WindowFromPoint(POINT Point)
{
    // Only the window the pointer is in, as its events say: one covered by
    // another program's window, or left, has no focus.
    SDL_Window* focus = video_state == 1 ? SDL_GetMouseFocus() : nullptr;
    for (const BackendWindow& window : windows) {
        if (!focus || window.sdl != focus)
            continue;
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window.sdl, &x, &y);
        SDL_GetWindowSize(window.sdl, &width, &height);
        if (Point.x >= x && Point.y >= y && Point.x < x + width && Point.y < y + height)
            return handle_of(window);
    }
    return nullptr;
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
