// Tests on a real X server: an Xvfb of their own (found through -displayfd), programs
// started on it, screenshots through xwd, and a window manager's close request.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/pixel.h"

struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N", empty when the server did not start
};

XServer xvfb_start(int width, int height, int depth);
// Ends the server with the signal (SIGTERM: its orderly shutdown) and waits for it.
void xvfb_stop(XServer& server, int signal_number = SIGTERM);

struct Process {
    pid_t pid = -1;
    int out = -1;  // the program's standard output and error, as pipes
    int err = -1;
};

// Starts argv[0] with DISPLAY set (and WAYLAND_DISPLAY unset), in the folder cwd.
Process process_start(const std::vector<std::string>& argv, const std::string& display, const std::string& cwd);
// The next line of the program's output without its newline; empty after the timeout.
std::string process_read_line(Process& process, int timeout_ms);
// The exit status; -1 while still running after the timeout; 128 + signal when killed.
int process_wait(Process& process, int timeout_ms);
// What the program wrote on its standard error; call after it ended.
std::string process_stderr(Process& process);
void process_kill(Process& process);

// Runs a command to its end (xdotool); its exit status.
int run_command(const std::vector<std::string>& argv, const std::string& display);

// The root window as xwd sees it: raw pixel values at the server's depth. Where a
// visible window has a colour map of its own (SDL's windowed windows), xwd makes a
// 24-bit picture instead, which on a 16-bit server holds the raw 16-bit values.
struct Screenshot {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
bool take_screenshot(const std::string& display, Screenshot& shot);

// The desktop as another client sees it, through a connection the test holds for
// the whole check: an X server resets its settings when its last client leaves,
// which would hide whatever a program left behind.
struct DesktopView {
    void* connection = nullptr;  // Xlib's Display
};
bool desktop_connect(DesktopView& view, const std::string& display);
void desktop_disconnect(DesktopView& view);

struct DesktopState {
    int width = 0;   // the screen's size now: what a change of video mode would change
    int height = 0;
    bool cursor_shown = false;  // the pointer's image has a visible pixel
    bool saver_active = false;  // the screen saver is on now
    unsigned long idle_ms = 0;  // since the last input or reset of the screen saver
};
DesktopState desktop_state(DesktopView& view);
// The screen saver's timeout; 0 turns it off and ends it if active.
void desktop_saver_timeout(DesktopView& view, int seconds);

// Sends WM_DELETE_WINDOW to the top-level window with this title, as a window
// manager's close button does. False when no such window is found.
bool send_close_request(const std::string& display, const std::string& title);

// Gives the keyboard focus to the top-level window with this title, or with an
// empty title to the root window, as a window manager does on a click. False
// when no such window is found.
bool focus_window(const std::string& display, const std::string& title);

// The probe's canvas: 4 x 4 blocks of unrelated colours, alpha included.
constexpr Pixel screen_pattern(int x, int y)
{
    std::uint32_t h = std::uint32_t(x / 4) * 0x9E3779B1u ^ std::uint32_t(y / 4) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}
