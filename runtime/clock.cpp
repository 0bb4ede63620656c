// The clock's start time and the wrap-safe difference; the counter is the platform's.
// The fixed clock counts readings instead, so that a frame's time is known in advance.
#include "runtime/clock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <windows.h>
#include <mmsystem.h>

namespace {

DWORD start_time;

// The fixed clock: off while step is below 0.
int fixed_step = -1;
int fixed_stop = -1;
std::uint32_t readings;

constexpr long MAX_STEP_MS = 86400000;  // a day per frame is plenty for any recording

// The whole text as a number from 0 to max; false for anything else.
bool parse_ms(const char* text, long max, int& value)
{
    if (*text < '0' || *text > '9')
        return false;  // strtol would take a sign or blanks
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed > max)
        return false;
    value = int(parsed);
    return true;
}

}  // namespace

void clock_start()
{
    start_time = timeGetTime();
    readings = 0;
}

int clock_elapsed()
{
    if (fixed_step >= 0) {
        // Modulo 2^32 like the counter, until stop holds it.
        const std::int64_t at = std::int64_t(readings++) * fixed_step;
        if (fixed_stop >= 0 && at >= fixed_stop)
            return fixed_stop;
        return int(std::int32_t(std::uint32_t(at)));
    }
    // Unsigned difference: modulo 2^32, so a wrap of the counter costs nothing.
    return int(std::int32_t(timeGetTime() - start_time));
}

void clock_fix(int step_ms, int stop_ms)
{
    fixed_step = step_ms;
    fixed_stop = stop_ms;
}

int clock_fix_from_environment(std::span<char> message)
{
    const char* step_text = std::getenv("MORVAIN_CLOCK_STEP");
    const char* stop_text = std::getenv("MORVAIN_CLOCK_STOP");
    int step = -1;
    int stop = -1;
    if (step_text && !parse_ms(step_text, MAX_STEP_MS, step)) {
        std::snprintf(message.data(), message.size(),
                      "MORVAIN_CLOCK_STEP=\"%s\": not a number of milliseconds from 0 to %ld", step_text, MAX_STEP_MS);
        return 0;
    }
    if (stop_text && !parse_ms(stop_text, 2147483647L, stop)) {
        std::snprintf(message.data(), message.size(),
                      "MORVAIN_CLOCK_STOP=\"%s\": not a number of milliseconds from 0 to 2147483647", stop_text);
        return 0;
    }
    if (stop_text && !step_text) {
        std::snprintf(message.data(), message.size(), "MORVAIN_CLOCK_STOP is set without MORVAIN_CLOCK_STEP");
        return 0;
    }
    clock_fix(step, stop);
    return 1;
}
