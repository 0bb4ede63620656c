// Our stand-in for the multimedia timer's millisecond counter (see windows.h).
#pragma once

#include <windows.h>

// Milliseconds since some fixed moment, wrapping at 2^32.
DWORD WINAPI timeGetTime();
