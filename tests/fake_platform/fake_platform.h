// A scripted Win32/DirectDraw platform for tests: it records every call with its
// arguments and result as one line of text, fails any call on request, loses its
// surfaces while another application holds the screen, delivers queued messages
// through the registered window procedure, hands out scripted key states and
// counter values, and makes ExitProcess throw fake::Exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <ddraw.h>
#include <windows.h>

namespace fake {

// Thrown by ExitProcess, so that a test sees the end of the process.
struct Exit {
    UINT code;
};

struct PixelFormat {
    DWORD flags;
    DWORD bits;
    DWORD red;
    DWORD green;
    DWORD blue;
};
inline constexpr PixelFormat XRGB8888{DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF};
inline constexpr PixelFormat RGB565{DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F};

// A window's frame around its client area, as AdjustWindowRect adds it.
inline constexpr RECT FRAME{-4, -23, 4, 4};

// Everything back to a fresh platform: calls succeed, the screen is 1024 x 768 (the
// full-screen window covers it),
// the surfaces are 32-bit XRGB with packed rows, no message, key or time scripted.
void reset();

// The calls so far, one line each: "name(arguments) = result".
const std::vector<std::string>& calls();
// The lines from index first on (for a test that looks at one phase only).
std::vector<std::string> calls_from(std::size_t first);

// Called with each call's line (without its result) as the call begins, so that
// a test can look at the program's own state at that moment; nullptr: none.
void on_call(void (*hook)(const std::string& call));

// Every later call whose line begins with prefix fails.
void fail(std::string_view prefix);

// Off: no call is recorded, no shown frame kept (shown_count still counts them),
// fail() matches nothing, and the platform itself takes no heap memory on the
// calls of the frame loop, so that a long run can count the loop's allocations.
void record(bool on);

// Another application takes the screen: every surface loses its memory (its
// bytes become 0xDD; Lock, Flip and Blt answer DDERR_SURFACELOST) and Restore
// is refused while the screen is held. Once given back, Restore returns a lost
// surface's memory, a primary's with its chain, its content as the loss left it.
void take_screen();
void give_screen_back();

void set_pixel_format(PixelFormat format);
void set_row_padding(int bytes);  // surface pitch = width x bytes per pixel + bytes
void set_screen(int width, int height);

// The pointer's screen position, as GetCursorPos reports it; WindowFromPoint gives
// the display window where it covers the point, unless another window covers it.
void set_cursor(int x, int y);
void cover_window(bool covered);

// Queued for the display window, delivered by PeekMessageA in order.
void post(UINT message, WPARAM wParam, LPARAM lParam);
// Results of GetAsyncKeyState in turn; 0 once they run out.
void script_keys(std::vector<SHORT> results);
// Results of timeGetTime in turn; the last one repeats.
void script_times(std::vector<DWORD> results);
// For runs too long to script: every GetAsyncKeyState or timeGetTime takes its
// result from the function (nullptr: back to the scripted results).
void key_source(SHORT (*next)());
void time_source(DWORD (*next)());

// Bytes of a surface ("back", "offscreen") and its pitch, as Lock hands them out.
std::vector<std::uint8_t>& surface_bytes(std::string_view name);
LONG surface_pitch(std::string_view name);
// A copy of the shown surface's bytes at every Flip or window Blt.
const std::vector<std::vector<std::uint8_t>>& shown_frames();
// Flips and window Blts that succeeded, recorded or not.
std::size_t shown_count();

}  // namespace fake
