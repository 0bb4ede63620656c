// Processes through fork and exec, the XWD file format, and Xlib for the close
// request and the desktop's state.
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// A test that crashes takes its servers and programs with it.
[[noreturn]] void exec_child(const std::vector<std::string>& argv)
{
    // Set in the child before the exec, the death signal carries over to the program that replaces
    // it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // As at a terminal, whatever the test's own parent ignores or blocks (a shell
    // starts background jobs with SIGINT ignored, and SDL leaves it so): the
    // programs' own handling is what the tests see.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals stay blocked across an exec, so the mask is emptied too; a blocked SIGTERM
    // would otherwise never reach the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execvp takes a null-terminated array of char pointers; these point into argv, which stays
    // alive until the exec replaces the process.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails, e.g. the program is not on PATH; _exit skips the forked copy
    // of the test's atexit handlers and stdio buffers, and 127 is the shell's status for a command
    // not found.
    _exit(127);
}

void null_output()
{
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
}

// Appends to buffer until it holds stop, under one deadline for all reads rather than one per
// poll; false on timeout, end of stream or read error, keeping what arrived. A buffer already
// holding stop returns true at once.
bool read_until(int fd, std::string& buffer, char stop, int timeout_ms)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (buffer.find(stop) == std::string::npos) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, std::size_t(n));
    }
    return true;
}

// Four bytes at `at` as a big-endian value, e.g. 00 00 02 80 gives 640; the caller keeps at + 4
// within data.
std::uint32_t big32(const std::string& data, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.data() + at);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// Depth-first search by WM_NAME, testing a window before its children and returning the first
// match, 0 when none; depth 3 from the root reaches windows three levels below it.
Window find_window(Display* x, Window parent, const std::string& title, int depth)
{
    char* name = nullptr;
    if (XFetchName(x, parent, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match)
            return parent;
    }
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (depth > 0 && XQueryTree(x, parent, &root, &up, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = find_window(x, children[i], title, depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

}  // namespace

// With -displayfd, Xvfb picks a free display number and writes it with a newline to that
// descriptor once it accepts connections, so the read both names the display and waits for
// readiness; "42" read after the ":" gives ":42".
XServer xvfb_start(int width, int height, int depth)
{
    XServer server;
    int fds[2];
    if (pipe(fds) != 0)
        return server;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    server.pid = fork();
    if (server.pid == 0) {
        close(fds[0]);
        null_output();
        // -noreset: a server resets when its last client leaves, and a program
        // connecting just then (while a screenshot ends) finds no server.
        exec_child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                    "-noreset"});
    }
    // The parent's write end is closed so that a server dying before it writes gives end of stream
    // at once instead of a 10 s wait.
    close(fds[1]);
    std::string number = ":";
    if (server.pid > 0 && read_until(fds[0], number, '\n', 10000))
        server.display = number.substr(0, number.find('\n'));
    close(fds[0]);
    if (server.display.empty())
        xvfb_stop(server);
    return server;
}

// waitpid has no time limit, so the signal must end the server; pid is reset so a second call does
// nothing.
void xvfb_stop(XServer& server, int signal_number)
{
    if (server.pid > 0) {
        kill(server.pid, signal_number);
        waitpid(server.pid, nullptr, 0);
    }
    server.pid = -1;
}

Process process_start(const std::vector<std::string>& argv, const std::string& display, const std::string& cwd)
{
    Process process;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return process;
    process.pid = fork();
    if (process.pid == 0) {
        // Never the terminal the tests were started from: a program without a
        // display would take it for its keys.
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, 0);
        if (nothing > 2)
            close(nothing);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Once copied to 1 and 2, all four pipe descriptors are closed, so the program holds no
        // stray write ends that would keep the pipes open.
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");  // on the X server named, even inside a Wayland session
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        exec_child(argv);
    }
    // Without closing the parent's write ends, reads from out and err would never reach end of
    // stream.
    close(out[1]);
    close(err[1]);
    process.out = out[0];
    process.err = err[0];
    return process;
}

// One byte per read, so nothing after the newline leaves the pipe and the next call starts at the
// next line. The timeout applies to each byte; a timeout or end of stream drops a partial line,
// and an empty line also gives an empty result.
std::string process_read_line(Process& process, int timeout_ms)
{
    std::string line;
    while (line.empty() || line.back() != '\n') {
        char c;
        pollfd p{process.out, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0 || read(process.out, &c, 1) != 1)
            return {};
        line += c;
    }
    line.pop_back();
    return line;
}

// Polls waitpid every 5 ms until the deadline; a reaped program sets pid to -1 so process_kill
// won't signal a reused pid. Death by SIGKILL (9) gives 137.
int process_wait(Process& process, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid) {
            process.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Text output holds no '\0', so read_until reads to end of stream or gives up after 2 s with what
// arrived; its false result is expected.
std::string process_stderr(Process& process)
{
    std::string text;
    read_until(process.err, text, '\0', 2000);  // to the end of the stream
    return text;
}

// Every field ends at -1, so calling again, or after process_wait, kills nothing and closes
// nothing twice.
void process_kill(Process& process)
{
    if (process.pid > 0) {
        kill(process.pid, SIGKILL);
        waitpid(process.pid, nullptr, 0);
        process.pid = -1;
    }
    for (int* fd : {&process.out, &process.err})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// Blocks with no time limit, output discarded; any death by signal gives 128, without the signal
// number that process_wait adds.
int run_command(const std::vector<std::string>& argv, const std::string& display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        null_output();
        setenv("DISPLAY", display.c_str(), 1);
        exec_child(argv);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool take_screenshot(const std::string& display, Screenshot& shot)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        exec_child({"xwd", "-root", "-silent", "-display", display});
    }
    // The whole dump is read before waitpid: xwd blocks once the pipe is full and would never exit
    // if waited for first.
    close(fds[1]);
    std::string data;
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        data.append(chunk, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || data.size() < 100)
        return false;

    // The XWD header: 25 big-endian 32-bit fields, then the window name, the
    // colour map (12 bytes an entry), then the rows.
    shot = Screenshot{};
    const std::uint32_t header_size = big32(data, 0);
    const int depth = int(big32(data, 12));
    const int width = int(big32(data, 16));
    const int height = int(big32(data, 20));
    const std::uint32_t byte_order = big32(data, 28);
    const int bits_per_pixel = int(big32(data, 44));
    const std::size_t bytes_per_line = big32(data, 48);
    const std::uint32_t colours = big32(data, 76);
    const std::size_t start = header_size + std::size_t(colours) * 12;
    const int bytes = bits_per_pixel / 8;
    // Only 16, 24 and 32 bits per pixel pass; rows are stepped by bytes_per_line, which may exceed
    // width * bytes, and all of them must fit.
    if (bytes < 2 || bytes > 4 || data.size() < start + bytes_per_line * std::size_t(height))
        return false;
    shot.depth = depth;
    shot.width = width;
    shot.height = height;
    shot.red_mask = big32(data, 56);
    shot.green_mask = big32(data, 60);
    shot.blue_mask = big32(data, 64);
    shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::size_t at = start + std::size_t(y) * bytes_per_line + std::size_t(x) * std::size_t(bytes);
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
            std::uint32_t value = 0;
            for (int i = 0; i < bytes; ++i)
                value |= std::uint32_t(p[byte_order == 0 ? i : bytes - 1 - i]) << (8 * i);
            shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] = value;
        }
    return true;
}

bool send_close_request(const std::string& display, const std::string& title)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    const Window window = find_window(x, DefaultRootWindow(x), title, 3);
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &event);
        XFlush(x);
    }
    XCloseDisplay(x);
    return window != 0;
}

bool focus_window(const std::string& display, const std::string& title)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    const Window window = title.empty() ? DefaultRootWindow(x) : find_window(x, DefaultRootWindow(x), title, 3);
    if (window) {
        XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
        XSync(x, False);
    }
    XCloseDisplay(x);
    return window != 0;
}

bool desktop_connect(DesktopView& view, const std::string& display)
{
    view.connection = XOpenDisplay(display.c_str());
    return view.connection != nullptr;
}

void desktop_disconnect(DesktopView& view)
{
    if (view.connection)
        XCloseDisplay(static_cast<Display*>(view.connection));
    view.connection = nullptr;
}

DesktopState desktop_state(DesktopView& view)
{
    DesktopState state;
    auto* x = static_cast<Display*>(view.connection);
    if (!x)
        return state;
    const Window root = DefaultRootWindow(x);
    Window ignored_root = 0;
    int left = 0, top = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(x, root, &ignored_root, &left, &top, &width, &height, &border, &depth)) {
        state.width = int(width);
        state.height = int(height);
    }
    int event_base = 0, error_base = 0;
    if (XFixesQueryExtension(x, &event_base, &error_base))
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(x)) {
            // The cursor image is ARGB with alpha in the top byte; a blank cursor has every alpha
            // 0.
            for (int i = 0; i < int(cursor->width) * int(cursor->height); ++i)
                state.cursor_shown = state.cursor_shown || (cursor->pixels[i] >> 24) != 0;
            XFree(cursor);
        }
    if (XScreenSaverQueryExtension(x, &event_base, &error_base))
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(x, root, info)) {
                state.saver_active = info->state == ScreenSaverOn;
                state.idle_ms = info->idle;
            }
            XFree(info);
        }
    return state;
}

void desktop_saver_timeout(DesktopView& view, int seconds)
{
    auto* x = static_cast<Display*>(view.connection);
    if (!x)
        return;
    // Interval 0 turns off the saver's periodic change; XSync makes the setting take effect before
    // the test goes on.
    XSetScreenSaver(x, seconds, 0, DontPreferBlanking, AllowExposures);
    if (seconds == 0)
        XForceScreenSaver(x, ScreenSaverReset);
    XSync(x, False);
}
