// The millisecond clock that drives a program's motion, on the platform's 32-bit
// counter; or, for tests and recordings, a fixed clock that steps once per reading.
#pragma once

#include <span>

// framework_open starts the clock; programs only read it.
void clock_start();

// Milliseconds since clock_start, right across the counter's wrap at 2^32;
// negative from 2^31 ms of run on. Read it once per frame.
int clock_elapsed();

// The fixed clock: from the next clock_start on, clock_elapsed returns 0, step,
// 2 x step, ... (one step per call), and from stop on (when stop is not below 0)
// stop on every call. A step below 0 puts the platform's counter back.
void clock_fix(int step_ms, int stop_ms);

// The fixed clock as the environment asks: MORVAIN_CLOCK_STEP=S (0 to 86400000
// ms) and, optionally, MORVAIN_CLOCK_STOP=T (0 to 2147483647 ms). Neither set: the
// platform's counter, as always. 1 when the setting is usable (or absent); 0 with
// one line (no newline) in message when a value is not such a number, or STOP
// is set without STEP.
int clock_fix_from_environment(std::span<char> message);
