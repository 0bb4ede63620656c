// SIGINT and SIGTERM: the program is asked to end (win32.cpp's message pump asks
// its windows), and a timer makes sure the process has ended a moment later,
// whatever the X server does: a server that stops answering holds the program
// inside Xlib, where no message is ever pumped again.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/sdl/backend.h"

namespace {

// Long enough for a frame or two and the display's orderly close; short enough
// that the process is gone within a second of the signal.
constexpr long DEADLINE_NS = 700'000'000;

volatile sig_atomic_t end_asked;
timer_t deadline;
bool deadline_made;

void on_end_signal(int)
{
    if (end_asked)
        return;  // a second Ctrl+C does not push the deadline back
    end_asked = 1;
    if (deadline_made) {
        const itimerspec once{{0, 0}, {0, DEADLINE_NS}};
        timer_settime(deadline, 0, &once, nullptr);
    }
}

// Restoring the display was best effort: the status is that of an orderly end.
void on_deadline(int)
{
    _exit(0);
}

}  // namespace

void backend_catch_end_signals()
{
    static bool caught;
    if (caught)
        return;
    caught = true;

    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_deadline;
    const int deadline_signal = SIGRTMIN;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = deadline_signal;
    deadline_made = sigaction(deadline_signal, &action, nullptr) == 0 &&
                    timer_create(CLOCK_MONOTONIC, &event, &deadline) == 0;

    // A signal the program was started with ignored (SIGINT in a shell's
    // background job) stays ignored, as does one the program handles itself.
    action.sa_handler = on_end_signal;
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction now{};
        if (sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
            !(now.sa_flags & SA_SIGINFO))
            sigaction(signal_number, &action, nullptr);
    }
}

bool backend_end_asked()
{
    return end_asked != 0;
}
