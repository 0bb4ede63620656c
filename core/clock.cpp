// The clock's start time and the wrap-safe difference; the counter is the platform's.
#include "core/clock.h"

#include <cstdint>

#include <windows.h>
#include <mmsystem.h>

namespace {

DWORD start_time;

}  // namespace

void clock_start()
{
    start_time = timeGetTime();
}

int clock_elapsed()
{
    // Unsigned difference: modulo 2^32, so a wrap of the counter costs nothing.
    return int(std::int32_t(timeGetTime() - start_time));
}
