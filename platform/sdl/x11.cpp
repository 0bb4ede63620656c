// The end of the program when the X server goes away: Xlib's own handler prints
// its notice and exits, and whatever SDL or we would do next needs the server;
// and a bounded wait for the first answer of a server. Only this file knows that
// SDL runs on X.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/backend.h"

namespace {

// One line and status 1, at once: leaving through exit() would run clean-ups
// that talk to the server again, and Xlib allows no return from here.
[[noreturn]] int lost_x_server(Display* display)
{
    std::fprintf(stderr, "lost the connection to the X server \"%s\"\n", DisplayString(display));
    std::_Exit(1);
}

}  // namespace

void backend_watch_x_server()
{
    // For every connection of the process, SDL's included; after SDL's start,
    // which may set a handler of its own.
    XSetIOErrorHandler(lost_x_server);
    // A write to a server that has gone raises SIGPIPE, whose default action
    // ends the process with no word; ignored, the write fails and Xlib calls
    // the handler above.
    std::signal(SIGPIPE, SIG_IGN);
}

int backend_x_depth(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    Display* display = info.info.x11.display;
    return DefaultDepth(display, DefaultScreen(display));
}

bool backend_x_server_answers(int timeout_ms)
{
    // The first connection is made in a child process, which can be given up on:
    // a server that takes the connection and never replies holds Xlib for ever.
    int result[2];
    if (pipe(result) != 0)
        return true;  // no telling: the connection is made as it would be without the wait
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(result[0]);
        const char reached = XOpenDisplay(nullptr) ? 1 : 0;
        (void)!write(result[1], &reached, 1);
        _exit(0);  // nothing of the parent's to clean up
    }
    close(result[1]);
    bool answered = child < 0;  // no child, no telling
    if (child > 0) {
        // Any end of the child, even a refusal, is an answer: SDL then says why.
        pollfd done{result[0], POLLIN, 0};
        int ready;
        while ((ready = poll(&done, 1, timeout_ms)) < 0 && errno == EINTR) {
        }
        answered = ready > 0;
        if (!answered)
            kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close(result[0]);
    return answered;
}
