// The end of the program when the X server goes away: Xlib's own handler prints
// its notice and exits, and whatever SDL or we would do next needs the server.
// Only this file knows that SDL runs on X.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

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
