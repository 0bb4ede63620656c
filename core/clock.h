// The millisecond clock that drives the rotation, on the platform's 32-bit counter.
#pragma once

void clock_start();

// Milliseconds since clock_start, right across the counter's wrap at 2^32;
// negative from 2^31 ms of run on.
int clock_elapsed();
