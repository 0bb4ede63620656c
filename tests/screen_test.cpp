// The SDL backend and the demo on a real X server (an Xvfb started here): screenshots
// against the converters' formulas, the keys and close requests, the exit status.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <windows.h>

#include "demo/demo.h"
#include "demo/scene/scene.h"
#include "display/convert.h"
#include "support/xserver.h"
#include "tests/support/test_files.h"

namespace {

// The value the server should hold for a canvas Pixel at its depth.
std::uint32_t on_server(Pixel p, int depth)
{
    std::uint8_t bytes[4] = {};
    switch (depth) {
    case 16: convert_rgb565(&p, bytes, 1); break;
    case 15: convert_rgb555(&p, bytes, 1); break;
    default: return p & 0xFFFFFF;
    }
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8;
}

std::uint32_t colour_bits(const Screenshot& shot, int x, int y)
{
    return shot.at(x, y) & (shot.red_mask | shot.green_mask | shot.blue_mask);
}

struct Server {
    XServer x;
    Server(int width, int height, int depth) : x(xvfb_start(width, height, depth)) {}
    ~Server() { xvfb_stop(x); }
};

struct Program {
    Process p;
    ~Program() { process_kill(p); }
};

struct Desktop {
    DesktopView view;
    explicit Desktop(const std::string& display) { desktop_connect(view, display); }
    ~Desktop() { desktop_disconnect(view); }
    DesktopState state() { return desktop_state(view); }
};

// Asks until check accepts the desktop's state; false after the timeout.
bool desktop_comes_to(Desktop& desktop, const std::function<bool(const DesktopState&)>& check,
                      int timeout_ms = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (check(desktop.state()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// More than a quarter of a 640 x 480 screen lit: the picture is up.
bool picture_up(const Screenshot& s)
{
    return s.width == 640 &&
           std::count_if(s.pixels.begin(), s.pixels.end(), [](std::uint32_t v) { return v != 0; }) > 640 * 480 / 4;
}

// Takes screenshots until check accepts one (frames need a moment to arrive).
bool screen_shows(const std::string& display, const std::function<bool(const Screenshot&)>& check,
                  Screenshot& shot, int timeout_ms = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (take_screenshot(display, shot) && check(shot))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The first pixel where the screen differs from the canvas placed 1:1 at (left, top).
std::string pattern_mismatch(const Screenshot& shot, int depth, int left, int top)
{
    if (shot.depth != depth || shot.width < left + 640 || shot.height < top + 480)
        return "no screenshot of the depth and size";
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t want = on_server(screen_pattern(x, y), depth);
            const std::uint32_t got = colour_bits(shot, left + x, top + y);
            if (got != want)
                return "canvas (" + std::to_string(x) + ", " + std::to_string(y) + "): screen " + std::to_string(got) +
                       ", formula " + std::to_string(want);
        }
    return {};
}

// A scaled canvas: the middle of every 4 x 4 block lands on its block's colour.
std::string scaled_mismatch(const Screenshot& shot, int depth, double left, double top, double scale)
{
    if (shot.depth != depth || shot.pixels.empty())
        return "no screenshot of the depth";
    for (int by = 0; by < 120; ++by)
        for (int bx = 0; bx < 160; ++bx) {
            const int sx = int(std::floor(left + (bx * 4 + 2) * scale));
            const int sy = int(std::floor(top + (by * 4 + 2) * scale));
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                continue;
            const std::uint32_t want = on_server(screen_pattern(bx * 4, by * 4), depth);
            if (colour_bits(shot, sx, sy) != want)
                return "block (" + std::to_string(bx) + ", " + std::to_string(by) + ") at screen (" +
                       std::to_string(sx) + ", " + std::to_string(sy) +
                       "): " + std::to_string(colour_bits(shot, sx, sy)) + ", formula " + std::to_string(want);
        }
    return {};
}

// Whether a running process ignores or blocks the signal, as /proc tells.
bool signal_set_aside(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::uint64_t aside = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0)
            aside |= std::stoull(line.substr(7), nullptr, 16);
    return (aside >> (signal - 1)) & 1;
}

int end_with_signal(Program& program, int signal)
{
    kill(program.p.pid, signal);
    return process_wait(program.p, 1000);
}

TEST(Screen, FullScreenShowsTheCanvasInTheServersOwnFormat)
{
    const struct {
        int depth;
        int signal;  // and the close request that ends it
    } cases[] = {{24, SIGTERM}, {16, SIGINT}, {15, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        Server server(640, 480, c.depth);
        ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
        Program probe{process_start({MORVAIN_PROBE, "full"}, server.x.display, "/")};
        ASSERT_EQ(process_read_line(probe.p, 5000), "open 1");
        Screenshot shot;
        const auto shown = [&](const Screenshot& s) { return pattern_mismatch(s, c.depth, 0, 0).empty(); };
        EXPECT_TRUE(screen_shows(server.x.display, shown, shot)) << pattern_mismatch(shot, c.depth, 0, 0);
        EXPECT_EQ(end_with_signal(probe, c.signal), 0);
    }
}

TEST(Screen, FullScreenFillsALargerScreenWithTheAspectKept)
{
    Server server(1024, 600, 24);  // 640 x 480 scaled to 800 x 600, 112 columns of black each side
    ASSERT_FALSE(server.x.display.empty());
    Program probe{process_start({MORVAIN_PROBE, "full"}, server.x.display, "/")};
    ASSERT_EQ(process_read_line(probe.p, 5000), "open 1");
    Screenshot shot;
    const auto shown = [](const Screenshot& s) {
        for (int y = 0; y < 600; y += 7)
            for (int x : {0, 111, 912, 1023})
                if (colour_bits(s, x, y) != 0)
                    return false;
        return scaled_mismatch(s, 24, 112, 0, 1.25).empty();
    };
    EXPECT_TRUE(screen_shows(server.x.display, shown, shot)) << scaled_mismatch(shot, 24, 112, 0, 1.25);
    EXPECT_TRUE(send_close_request(server.x.display, "Morvain probe"));
    EXPECT_EQ(process_wait(probe.p, 5000), 0);
}

TEST(Screen, WindowedZoomsWithAltKeysAndATapOfEscapeIsNotLost)
{
    // Depth 24: xwd reads a screen with a window of its own colour map as one 24-bit
    // picture, which at depth 16 holds the raw 16-bit values (full screen shows them).
    Server server(1024, 768, 24);
    ASSERT_FALSE(server.x.display.empty());
    Program probe{process_start({MORVAIN_PROBE, "window", "slow"}, server.x.display, "/")};
    ASSERT_EQ(process_read_line(probe.p, 5000), "open 1");
    Screenshot shot;
    // Centred: (1024 - 640) / 2, (768 - 480) / 2; the window manager's frame is outside.
    const auto centred = [](const Screenshot& s) { return pattern_mismatch(s, 24, 192, 144).empty(); };
    EXPECT_TRUE(screen_shows(server.x.display, centred, shot)) << pattern_mismatch(shot, 24, 192, 144);

    // Alt+2 chooses "Zoom 2 x 2": 1280 x 960, centred at (-128, -96).
    EXPECT_EQ(run_command({"xdotool", "key", "alt+2"}, server.x.display), 0);
    const auto zoomed = [](const Screenshot& s) { return scaled_mismatch(s, 24, -128, -96, 2).empty(); };
    EXPECT_TRUE(screen_shows(server.x.display, zoomed, shot)) << scaled_mismatch(shot, 24, -128, -96, 2);

    // Windowed, the window ignores close requests and keys: only the key query ends the run.
    EXPECT_TRUE(send_close_request(server.x.display, "Morvain probe"));
    EXPECT_EQ(process_wait(probe.p, 600), -1);
    EXPECT_EQ(run_command({"xdotool", "keydown", "Escape", "sleep", "0.012", "keyup", "Escape"}, server.x.display), 0);
    EXPECT_EQ(process_wait(probe.p, 5000), 0);
}

TEST(Screen, SIGTERMAndSIGINTEndAWindowedProgramWithStatus0)
{
    // A close request leaves the window up (above); a signal is no close request.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        Server server(1024, 768, 24);
        ASSERT_FALSE(server.x.display.empty());
        Program probe{process_start({MORVAIN_PROBE, "window"}, server.x.display, "/")};
        ASSERT_EQ(process_read_line(probe.p, 5000), "open 1");
        EXPECT_EQ(end_with_signal(probe, signal), 0);
        EXPECT_EQ(process_stderr(probe.p), "");
    }
}

// An X server that stops answering (stopped, or a listener that never replies).
// SIGCONT on the way out, or the server's own end would wait for ever.
struct Stopped {
    pid_t pid;
    explicit Stopped(pid_t server) : pid(server) { kill(pid, SIGSTOP); }
    ~Stopped() { kill(pid, SIGCONT); }
};

// A TCP port on the loopback, as X display number N takes it (6000 + N), where
// connections are taken but never answered; -1 when none is free.
struct SilentListener {
    int fd = -1;
    int number = -1;
    SilentListener()
    {
        for (int n = 40; n < 100 && number < 0; ++n) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0)
                number = n;
            else
                close(fd);
        }
    }
    ~SilentListener()
    {
        if (number >= 0)
            close(fd);
    }
    std::string display() const { return "127.0.0.1:" + std::to_string(number); }
};

TEST(Screen, AStartOnAnXServerThatNeverAnswersGivesUpWithOneLineAndSignalsStillWork)
{
    const struct {
        const char* what;
        bool listener;    // else a stopped Xvfb
        bool signal_first;  // SIGTERM while it waits: the end within a second
    } cases[] = {
        {"stopped Xvfb", false, false},
        {"listener that never replies", true, false},
        {"SIGTERM while waiting for the listener", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Server> server;
        std::optional<Stopped> stopped;
        SilentListener listener;
        std::string display;
        if (c.listener) {
            ASSERT_GE(listener.number, 0) << "no free port";
            display = listener.display();
        } else {
            server.emplace(640, 480, 24);
            ASSERT_FALSE(server->x.display.empty());
            stopped.emplace(server->x.pid);
            display = server->x.display;
        }
        Program probe{process_start({MORVAIN_PROBE, "full"}, display, "/")};
        if (c.signal_first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_EQ(end_with_signal(probe, SIGTERM), 0);
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(process_read_line(probe.p, 10000), "open 0");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(end_with_signal(probe, SIGTERM), 0);
        EXPECT_EQ(process_stderr(probe.p), "can't open the display: the X server \"" + display +
                                               "\" did not answer within 5 s; running on without it until Ctrl+C or SIGTERM\n");
    }
}

TEST(Screen, WithNoXServerTheDisplayDoesNotOpenUnseenAndSignalsStillEndTheRun)
{
    // SDL would fall back on its offscreen driver, a screen nobody sees; only a
    // driver named in SDL_VIDEODRIVER may be one of those.
    const struct {
        const char* what;
        std::vector<std::string> argv;
        const char* opened;
        int signal;
    } cases[] = {
        {"no X server, SIGTERM", {MORVAIN_PROBE, "full"}, "open 0", SIGTERM},
        {"no X server, SIGINT", {MORVAIN_PROBE, "full"}, "open 0", SIGINT},
        {"the offscreen driver by name", {"env", "SDL_VIDEODRIVER=offscreen", MORVAIN_PROBE, "full"}, "open 1",
         SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program probe{process_start(c.argv, "", "/")};  // an empty DISPLAY: no server to reach
        EXPECT_EQ(process_read_line(probe.p, 5000), c.opened);
        EXPECT_EQ(end_with_signal(probe, c.signal), 0);
    }
}

// The video driver: SDL_VIDEODRIVER's when it names one, Wayland where WAYLAND_DISPLAY
// is set, X11 otherwise; the line on stderr names each that failed and why.
TEST(Screen, TheVideoDriverFollowsTheDesktopAndEachFailureIsNamedWithItsReason)
{
    Server server(640, 480, 24);
    ASSERT_FALSE(server.x.display.empty());
    const std::string runtime = make_temp_dir();
    const std::string ends = "; running on without it until Ctrl+C or SIGTERM\n";
    const struct {
        const char* what;
        bool x_server;
        std::vector<std::string> environment;
        const char* opened;
        std::string line;
    } cases[] = {
        {"a driver SDL does not have", true, {"SDL_VIDEODRIVER=junk"}, "open 0",
         "can't open the display: SDL has no video driver \"junk\" (it has "},
        {"no compositor behind WAYLAND_DISPLAY: X11 after it", true,
         {"WAYLAND_DISPLAY=morvain-none", "XDG_RUNTIME_DIR=" + runtime}, "open 1", ""},
        {"neither", false, {"WAYLAND_DISPLAY=morvain-none", "XDG_RUNTIME_DIR=" + runtime}, "open 0",
         "can't open the display: the Wayland compositor \"morvain-none\" can't be reached (" + runtime +
             "/morvain-none: No such file or directory), and no X server is named (DISPLAY is empty or unset)" + ends},
        {"Wayland by name without XDG_RUNTIME_DIR", true, {"SDL_VIDEODRIVER=wayland", "XDG_RUNTIME_DIR="}, "open 0",
         "can't open the display: the Wayland compositor \"wayland-0\" can't be reached (XDG_RUNTIME_DIR is unset)" +
             ends},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        argv.insert(argv.end(), {MORVAIN_PROBE, "full"});
        Program probe{process_start(argv, c.x_server ? server.x.display : "", "/")};
        EXPECT_EQ(process_read_line(probe.p, 5000), c.opened);
        EXPECT_EQ(end_with_signal(probe, SIGTERM), 0);
        const std::string said = process_stderr(probe.p);
        EXPECT_EQ(said.substr(0, c.line.size()), c.line);
        if (c.line.empty()) {
            EXPECT_EQ(said, "");
        } else if (c.line.back() != '\n') {
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        }
    }
    remove_tree(runtime);
}

// The input probe's next line that check accepts; the lines read before it go to skipped.
std::string next_line(Program& probe, const std::function<bool(const std::string&)>& check,
                      std::vector<std::string>* skipped = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string line = process_read_line(probe.p, 200);
        if (!line.empty() && check(line))
            return line;
        if (!line.empty() && skipped)
            skipped->push_back(line);
    }
    return "";
}

std::string hex_key(int vk)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", vk);
    return text;
}

// Every key of the table, as xdotool types it, reaches GetAsyncKeyState under its
// Windows code: pressed since the previous query, and down while held.
TEST(Screen, KeysAndButtonsAnswerUnderTheirWindowsCodes)
{
    Server server(1024, 768, 24);
    ASSERT_FALSE(server.x.display.empty());
    Program probe{process_start({MORVAIN_PROBE, "window", "input"}, server.x.display, "/")};
    ASSERT_EQ(process_read_line(probe.p, 5000), "open 1");
    EXPECT_EQ(process_read_line(probe.p, 5000), "outside 0 0");
    ASSERT_NE(next_line(probe, [](const std::string& l) { return l.rfind("pointer", 0) == 0; }), "");

    const struct {
        std::vector<std::string> xdotool;  // after "xdotool"
        std::vector<int> pressed;          // in the order of their codes
    } cases[] = {
        {{"key", "BackSpace"}, {VK_BACK}}, {{"key", "Tab"}, {VK_TAB}}, {{"key", "Return"}, {VK_RETURN}},
        {{"key", "KP_Enter"}, {VK_RETURN}}, {{"key", "Pause"}, {VK_PAUSE}}, {{"key", "space"}, {VK_SPACE}},
        {{"key", "Prior"}, {VK_PRIOR}}, {{"key", "Next"}, {VK_NEXT}}, {{"key", "End"}, {VK_END}},
        {{"key", "Home"}, {VK_HOME}}, {{"key", "Left"}, {VK_LEFT}}, {{"key", "Up"}, {VK_UP}},
        {{"key", "Right"}, {VK_RIGHT}}, {{"key", "Down"}, {VK_DOWN}}, {{"key", "Insert"}, {VK_INSERT}},
        {{"key", "Delete"}, {VK_DELETE}}, {{"key", "a"}, {'A'}}, {{"key", "z"}, {'Z'}}, {{"key", "0"}, {'0'}},
        {{"key", "9"}, {'9'}}, {{"key", "F1"}, {VK_F1}}, {{"key", "F12"}, {VK_F12}},
        {{"key", "KP_Multiply"}, {VK_MULTIPLY}}, {{"key", "KP_Add"}, {VK_ADD}},
        {{"key", "KP_Subtract"}, {VK_SUBTRACT}}, {{"key", "KP_Divide"}, {VK_DIVIDE}},
        // xdotool holds the left Shift or Control with a right one on Xvfb's key map.
        {{"key", "Shift_L"}, {VK_SHIFT, VK_LSHIFT}}, {{"key", "Shift_R"}, {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}},
        {{"key", "Control_L"}, {VK_CONTROL, VK_LCONTROL}},
        {{"key", "Control_R"}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}},
        {{"key", "Alt_L"}, {VK_MENU, VK_LMENU}}, {{"key", "minus"}, {VK_OEM_MINUS}},
        {{"key", "bracketleft"}, {VK_OEM_4}}, {{"click", "1"}, {VK_LBUTTON}}, {{"click", "3"}, {VK_RBUTTON}},
        {{"click", "2"}, {VK_MBUTTON}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdotool[1]);
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), c.xdotool.begin(), c.xdotool.end());
        ASSERT_EQ(run_command(argv, server.x.display), 0);
        // One frame's queries pump events between them: the codes of one key may come
        // in either order, and a side-blind code twice when both sides go down.
        std::vector<std::string> want;
        for (const int vk : c.pressed)
            want.push_back("pressed " + hex_key(vk));
        std::vector<std::string> seen;
        while (seen.size() < want.size()) {
            const std::string line =
                next_line(probe, [](const std::string& l) { return l.rfind("pressed", 0) == 0; });
            if (line.empty())
                break;
            if (std::find(seen.begin(), seen.end(), line) == seen.end())
                seen.push_back(line);
        }
        for (std::string line; !(line = process_read_line(probe.p, 250)).empty();)  // the key's last lines
            if (line.rfind("pressed", 0) == 0 && std::find(seen.begin(), seen.end(), line) == seen.end())
                seen.push_back(line);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, want);
    }
    // Held: down until released, the side-blind code with the side's.
    const auto two = [&](const char* prefix) {
        std::vector<std::string> lines;
        for (int i = 0; i < 2; ++i)
            lines.push_back(next_line(probe, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    while (!process_read_line(probe.p, 500).empty()) {  // what the clicks left to say
    }
    ASSERT_EQ(run_command({"xdotool", "keydown", "Alt_L"}, server.x.display), 0);
    EXPECT_EQ(two("down"), (std::vector<std::string>{"down 0x12", "down 0xa4"}));
    ASSERT_EQ(run_command({"xdotool", "keyup", "Alt_L"}, server.x.display), 0);
    EXPECT_EQ(two("up"), (std::vector<std::string>{"up 0x12", "up 0xa4"}));
    EXPECT_EQ(run_command({"xdotool", "key", "Escape"}, server.x.display), 0);
    EXPECT_EQ(process_wait(probe.p, 5000), 0);
}

// The pointer in canvas pixels at 1 x 1 and 2 x 2, its last place kept outside,
// and the wheel's notches.
TEST(Screen, PointerAndWheelAnswerInCanvasPixels)
{
    Server server(1024, 768, 24);
    ASSERT_FALSE(server.x.display.empty());
    Program probe{process_start({MORVAIN_PROBE, "window", "input"}, server.x.display, "/")};
    ASSERT_EQ(process_read_line(probe.p, 5000), "open 1");
    // What the probe last said of the pointer once it has settled after a move.
    std::string last;
    const auto pointer = [&](int x, int y) {
        EXPECT_EQ(run_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, server.x.display), 0);
        for (std::string line; !(line = process_read_line(probe.p, 500)).empty();)
            if (line.rfind("pointer ", 0) == 0)
                last = line;
        return last;
    };
    // The window's client area is at (192, 144).
    EXPECT_EQ(pointer(192 + 10, 144 + 20), "pointer 10 20 1");
    EXPECT_EQ(pointer(192 + 639, 144 + 479), "pointer 639 479 1");
    EXPECT_EQ(pointer(5, 5), "pointer 639 479 0");
    EXPECT_EQ(pointer(192 + 640, 144 + 100), "pointer 639 479 0");

    EXPECT_EQ(run_command({"xdotool", "mousemove", "300", "300", "click", "4"}, server.x.display), 0);
    EXPECT_EQ(next_line(probe, [](const std::string& l) { return l.rfind("wheel", 0) == 0; }), "wheel 1");
    EXPECT_EQ(run_command({"xdotool", "click", "--repeat", "3", "5"}, server.x.display), 0);
    std::string wheel;
    for (int i = 0; i < 3 && wheel != "wheel -2"; ++i)
        wheel = next_line(probe, [](const std::string& l) { return l.rfind("wheel", 0) == 0; });
    EXPECT_EQ(wheel, "wheel -2");

    // Alt+2: the client area, 1280 x 960, at (-128, -96).
    EXPECT_EQ(run_command({"xdotool", "key", "alt+2"}, server.x.display), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(pointer(0, 0), "pointer 64 48 1");
    EXPECT_EQ(pointer(1023, 767), "pointer 575 431 1");
    EXPECT_EQ(run_command({"xdotool", "key", "Escape"}, server.x.display), 0);
    EXPECT_EQ(process_wait(probe.p, 5000), 0);
}

// The demo in a folder of its own, with the stand-in model and texture.
class DemoOnScreen : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = make_temp_dir();
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(mkdir((folder + "/" + DEMO_IMAGES).c_str(), 0755), 0);
        ASSERT_TRUE(write_demo_assets(folder + "/" + DEMO_IMAGES));

        // What the demo can draw: the lit colours of the model, and how far each
        // row reaches from the turning axis.
        scene_prepare((folder + "/" + DEMO_IMAGES).c_str());
        for (int k = 0; k < MODEL_POINTS; ++k)
            lit_colours.insert(order_x_asc.color[std::size_t(k)]);
        int start = 0;
        for (int y = 0; y < MODEL_SIDE; ++y) {
            if (row_end[std::size_t(y)] == 0)
                continue;
            for (int k = start; k <= row_end[std::size_t(y)]; ++k) {
                const double r = std::hypot(order_x_asc.xc[std::size_t(k)], order_x_asc.zc[std::size_t(k)]);
                reach[std::size_t(y)] = std::max(reach[std::size_t(y)], int(std::ceil(r)));
            }
            start = row_end[std::size_t(y)] + 1;
        }
    }

    static void TearDownTestSuite() { remove_tree(folder); }

    // Runs the demo in a terminal of its own on this X server and types keys there.
    static void escape_in_terminal(const std::string& display);

    static inline std::string folder;
    static inline std::unordered_set<Pixel> lit_colours;
    static inline std::array<int, MODEL_SIDE> reach{};  // -1 for no point: nothing may be lit
};

TEST_F(DemoOnScreen, ShowsTheTexturedCloudAndEndsOnEscapeOrACloseRequest)
{
    for (const int depth : {24, 16}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        std::unordered_set<std::uint32_t> colours;

        for (const bool by_escape : {true, false}) {
            Server server(640, 480, depth);
            ASSERT_FALSE(server.x.display.empty());
            Program demo{process_start({MORVAIN_DEMO}, server.x.display, folder)};
            // About a second in, or as soon after as the cloud is up on a busy machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            Screenshot shot;
            ASSERT_TRUE(screen_shows(server.x.display, picture_up, shot)) << "the cloud is not on the screen";
            ASSERT_EQ(shot.depth, depth);
            if (colours.empty())
                for (const Pixel p : lit_colours)
                    colours.insert(on_server(p, depth));

            int outside = 0, foreign = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const std::uint32_t value = colour_bits(shot, x, y);
                    if (value == 0)
                        continue;
                    // Two pixels per point, from the projected column on; 1 of slack for rounding.
                    const int row = y + 21;
                    if (std::abs(x - DEMO_CENTER_X) > reach[std::size_t(row)] + 2 || row_end[std::size_t(row)] == 0)
                        ++outside;
                    if (!colours.count(value))
                        ++foreign;
                }
            EXPECT_EQ(outside, 0) << "lit pixels outside the model's reach";
            EXPECT_EQ(foreign, 0) << "colours that no point of the model has";

            if (by_escape)
                EXPECT_EQ(run_command({"xdotool", "key", "--delay", "100", "Escape"}, server.x.display), 0);
            else
                EXPECT_TRUE(send_close_request(server.x.display, "Morvain"));
            EXPECT_EQ(process_wait(demo.p, 5000), 0) << (by_escape ? "Escape" : "close request");
        }
    }
}

TEST_F(DemoOnScreen, MorvainStatsWritesOneTableOfTheStagesWhenTheRunEnds)
{
    for (const bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape ? "Escape" : "SIGTERM");
        Server server(640, 480, 24);
        ASSERT_FALSE(server.x.display.empty());
        Program demo{process_start({"/usr/bin/env", "MORVAIN_STATS=1", MORVAIN_DEMO}, server.x.display, folder)};
        Screenshot shot;
        ASSERT_TRUE(screen_shows(server.x.display, picture_up, shot, 10000)) << "the cloud is not on the screen";
        if (by_escape)
            EXPECT_EQ(run_command({"xdotool", "key", "--delay", "100", "Escape"}, server.x.display), 0);
        else
            kill(demo.p.pid, SIGTERM);
        ASSERT_EQ(process_wait(demo.p, 5000), 0);

        const std::string table = process_stderr(demo.p);
        unsigned long long frames = 0;
        double seconds = 0, fps = 0;
        ASSERT_EQ(std::sscanf(table.c_str(), "MORVAIN_STATS: %llu frames in %lf s, %lf frames per second", &frames,
                              &seconds, &fps),
                  3)
            << table;
        EXPECT_GT(frames, 0u);
        // Seconds are written to the millisecond.
        EXPECT_NEAR(fps, double(frames) / seconds, fps * 0.0005 / seconds + 0.1);
        // A header and one row per stage, each with a median at or below its 99th percentile.
        std::istringstream lines(table);
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        EXPECT_EQ(line, "stage         median ms     p99 ms");
        for (const char* stage : {"key query", "render", "convert", "flip or blit", "whole frame"}) {
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(line.rfind(stage, 0), 0u) << line;
            double median = -1, p99 = -1;
            ASSERT_EQ(std::sscanf(line.c_str() + 12, "%lf %lf", &median, &p99), 2) << line;
            EXPECT_GE(median, 0.0);
            EXPECT_LE(median, p99) << line;
        }
        EXPECT_FALSE(std::getline(lines, line)) << "more than the table: " << line;
    }
}

TEST_F(DemoOnScreen, FullScreenDrawsNothingWhileTheFocusIsElsewhere)
{
    Server server(640, 480, 24);
    ASSERT_FALSE(server.x.display.empty());
    Program demo{process_start({MORVAIN_DEMO}, server.x.display, folder)};
    Screenshot shot;
    ASSERT_TRUE(screen_shows(server.x.display, picture_up, shot, 10000)) << "the cloud is not on the screen";

    // The cloud turns a step every millisecond: two screenshots apart differ
    // while the demo draws, and match once it has stopped.
    const auto still = [&](bool want_still) {
        Screenshot first, second;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            if (take_screenshot(server.x.display, first)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (take_screenshot(server.x.display, second) && (first.pixels == second.pixels) == want_still)
                    return true;
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    ASSERT_TRUE(focus_window(server.x.display, ""));
    EXPECT_TRUE(still(true)) << "still drawing without the focus";
    ASSERT_TRUE(focus_window(server.x.display, "Morvain"));
    EXPECT_TRUE(still(false)) << "not drawing again with the focus back";

    EXPECT_TRUE(send_close_request(server.x.display, "Morvain"));
    EXPECT_EQ(process_wait(demo.p, 5000), 0);
}

TEST_F(DemoOnScreen, SIGTERMAndSIGINTEndTheRunWithStatus0AndTheDesktopAsItWas)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        Server server(640, 480, 24);
        ASSERT_FALSE(server.x.display.empty());
        Desktop desktop(server.x.display);
        ASSERT_NE(desktop.view.connection, nullptr);
        const DesktopState before = desktop.state();
        ASSERT_TRUE(before.cursor_shown);
        desktop_saver_timeout(desktop.view, 1);

        Program demo{process_start({MORVAIN_DEMO}, server.x.display, folder)};
        Screenshot shot;
        ASSERT_TRUE(screen_shows(server.x.display, picture_up, shot, 10000)) << "the cloud is not on the screen";
        // While it runs: no cursor, and no screen saver however long the desktop
        // has been idle beyond the saver's timeout.
        ASSERT_TRUE(desktop_comes_to(desktop, [](const DesktopState& d) { return d.idle_ms >= 2500; }, 10000));
        const DesktopState running = desktop.state();
        EXPECT_FALSE(running.saver_active) << "idle " << running.idle_ms << " ms";
        EXPECT_FALSE(running.cursor_shown);

        kill(demo.p.pid, signal);
        EXPECT_EQ(process_wait(demo.p, 5000), 0);
        EXPECT_EQ(process_stderr(demo.p), "");

        // The screen saver works again, the cursor is back, the screen keeps its size.
        EXPECT_TRUE(desktop_comes_to(desktop, [](const DesktopState& d) { return d.saver_active; }))
            << "the screen saver stays off";
        desktop_saver_timeout(desktop.view, 0);
        const DesktopState after = desktop.state();
        EXPECT_FALSE(after.saver_active);
        EXPECT_TRUE(after.cursor_shown);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
    }
}

TEST_F(DemoOnScreen, TheXServerGoingAwayEndsTheRunWithOneLineAndStatus1)
{
    const struct {
        const char* what;
        std::vector<std::string> argv;
        int server_signal;
    } cases[] = {
        {"the demo, server shut down", {MORVAIN_DEMO}, SIGTERM},
        {"the demo, server killed", {MORVAIN_DEMO}, SIGKILL},
        {"a window that draws 4 frames a second, server killed", {MORVAIN_PROBE, "window", "slow"}, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server(640, 480, 24);
        ASSERT_FALSE(server.x.display.empty());
        Program program{process_start(c.argv, server.x.display, folder)};
        Screenshot shot;
        ASSERT_TRUE(screen_shows(server.x.display, picture_up, shot, 10000)) << "nothing on the screen";

        // A write to the lost server must fail, not end the program by SIGPIPE
        // with no word (which only a write in the instant the server goes meets).
        EXPECT_TRUE(signal_set_aside(program.p.pid, SIGPIPE));
        xvfb_stop(server.x, c.server_signal);
        EXPECT_EQ(process_wait(program.p, 5000), 1) << "not ended, or not with status 1";
        EXPECT_EQ(process_stderr(program.p), "lost the connection to the X server \"" + server.x.display + "\"\n");
    }
}

TEST_F(DemoOnScreen, ASignalEndsTheRunWithinASecondWhenTheXServerStopsAnswering)
{
    const struct {
        const char* what;
        std::vector<std::string> argv;
        int signal;
    } cases[] = {
        {"the demo, SIGTERM", {MORVAIN_DEMO}, SIGTERM},
        {"the demo, SIGINT", {MORVAIN_DEMO}, SIGINT},
        {"a window, SIGTERM", {MORVAIN_PROBE, "window"}, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server(640, 480, 24);
        ASSERT_FALSE(server.x.display.empty());
        Program program{process_start(c.argv, server.x.display, folder)};
        Screenshot shot;
        ASSERT_TRUE(screen_shows(server.x.display, picture_up, shot, 10000)) << "nothing on the screen";
        Stopped stopped(server.x.pid);
        // Long enough for the program to wait on the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(end_with_signal(program, c.signal), 0);
    }
}

// No usable display: the demo runs on unseen, as it must, but says so once, with
// the reason and how to end it; nothing else reaches the standard error stream.
TEST_F(DemoOnScreen, WithoutAUsableDisplayItSaysSoOnceAndRunsOnUntilASignal)
{
    const std::string ends = "; running on without it until Ctrl+C or SIGTERM\n";
    const std::vector<std::string> demo_alone = {MORVAIN_DEMO};
    const struct {
        const char* what;
        int depth;  // 0: no X server at all
        std::vector<std::string> argv;
        std::string line;
    } cases[] = {
        {"no X server", 0, demo_alone, "can't open the display: no X server is named (DISPLAY is empty or unset)" + ends},
        {"depth 8", 8, demo_alone,
         "can't open the display: the X server runs at depth 8; full screen needs depth 24, 16 or 15" + ends},
        {"depth 30", 30, demo_alone,
         "can't open the display: the X server runs at depth 30; full screen needs depth 24, 16 or 15" + ends},
        {"full screen, a canvas too wide", 24, {MORVAIN_PROBE, "full", "16385x2"},
         "can't open the display: the 16385 x 2 picture is larger than the 16384 x 16384 the display can take" + ends},
        {"a window, a canvas too wide", 24, {MORVAIN_PROBE, "window", "70000x1"},
         "can't open the display: the 70000 x 1 picture is larger than the 16384 x 16384 the display can take" + ends},
        {"a window, a canvas too tall", 24, {MORVAIN_PROBE, "window", "2x16385"},
         "can't open the display: the 2 x 16385 picture is larger than the 16384 x 16384 the display can take" + ends},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Server> server;
        if (c.depth) {
            server.emplace(640, 480, c.depth);
            ASSERT_FALSE(server->x.display.empty());
        }
        Program demo{process_start(c.argv, server ? server->x.display : "", folder)};
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(process_wait(demo.p, 0), -1) << "the demo did not run on";
        kill(demo.p.pid, SIGTERM);
        EXPECT_EQ(process_wait(demo.p, 5000), 0);
        EXPECT_EQ(process_stderr(demo.p), c.line);
    }
}

// With no picture on the screen, Escape typed into the terminal that started the
// demo ends the run (the longer sequence of another key, an arrow's, does not),
// and the terminal gets its settings back: with no X server, and on one whose
// depth the display cannot use, where no window may stay up to take the keys.
TEST_F(DemoOnScreen, WithoutADisplayEscapeTypedIntoItsTerminalEndsTheRun)
{
    for (const int depth : {0, 8, 30}) {
        SCOPED_TRACE(depth ? "depth " + std::to_string(depth) : "no X server");
        std::optional<Server> server;
        if (depth) {
            server.emplace(640, 480, depth);
            ASSERT_FALSE(server->x.display.empty());
        }
        escape_in_terminal(server ? server->x.display : "");
    }
}

void DemoOnScreen::escape_in_terminal(const std::string& display)
{
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0 && setenv("DISPLAY", display.c_str(), 1) == 0)
            execl(MORVAIN_DEMO, MORVAIN_DEMO, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;  // until the demo has ended
    // However the checks end, the demo and its terminal go.
    struct Ending {
        pid_t pid;
        int terminal;
        const int& status;
        ~Ending()
        {
            if (status == -1 && kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
            close(terminal);
        }
    } ending{pid, terminal, status};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto running = [&] { return waitpid(pid, &status, WNOHANG) == 0; };
    // The demo takes the keys one by one once its frames run.
    termios settings{};
    while (std::chrono::steady_clock::now() < deadline && running() && tcgetattr(terminal, &settings) == 0 &&
           (settings.c_lflag & ICANON))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(settings.c_lflag & (ICANON | ECHO)) << "the terminal was not taken";
    char said[512] = "";
    const ssize_t n = read(terminal, said, sizeof said - 1);
    EXPECT_NE(std::string(said, n > 0 ? std::size_t(n) : 0).find("until Escape typed here, Ctrl+C or SIGTERM"),
              std::string::npos)
        << said;

    ASSERT_EQ(write(terminal, "\x1b[A", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(running()) << "an arrow key ended the run";
    ASSERT_EQ(write(terminal, "\x1b", 1), 1);
    while (std::chrono::steady_clock::now() < deadline && running())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(tcgetattr(terminal, &settings), 0);
    EXPECT_TRUE((settings.c_lflag & ICANON) && (settings.c_lflag & ECHO)) << "the terminal was left changed";
}

// --help opens nothing: one usage line, status 0.
TEST(DemoCommandLine, HelpPrintsOneUsageLineAndEnds)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Program demo{process_start({MORVAIN_DEMO, option}, "", "/")};
        EXPECT_EQ(process_read_line(demo.p, 5000),
                  "usage: morvain (no options; shows the model from images/ full screen until Escape)");
        EXPECT_EQ(process_wait(demo.p, 5000), 0);
        EXPECT_EQ(process_stderr(demo.p), "");
    }
}

TEST_F(DemoOnScreen, AMissingTextureEndsWithItsMessageAndStatus1)
{
    const std::string other = make_temp_dir();
    ASSERT_EQ(mkdir((other + "/" + DEMO_IMAGES).c_str(), 0755), 0);
    ASSERT_TRUE(write_demo_assets(other + "/" + DEMO_IMAGES, false));
    Server server(640, 480, 24);
    ASSERT_FALSE(server.x.display.empty());
    Program demo{process_start({MORVAIN_DEMO}, server.x.display, other)};
    EXPECT_EQ(process_wait(demo.p, 5000), 1);
    EXPECT_EQ(process_stderr(demo.p), "can't open \"images/txt3.jpg\" for reading: No such file or directory\n");
    remove_tree(other);
}

}  // namespace
