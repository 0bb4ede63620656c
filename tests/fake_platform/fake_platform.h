// A scripted Win32/DirectDraw platform for tests: it records every call with its
// arguments and result as one line of text, fails any call on request, delivers
// queued messages through the registered window procedure, hands out scripted key
// states and counter values, and makes ExitProcess throw fake::Exit.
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

// Everything back to a fresh platform: calls succeed, the screen is 1024 x 768,
// the surfaces are 32-bit XRGB with packed rows, no message, key or time scripted.
void reset();

// The calls so far, one line each: "name(arguments) = result".
const std::vector<std::string>& calls();
// The lines from index first on (for a test that looks at one phase only).
std::vector<std::string> calls_from(std::size_t first);

// Every later call whose line begins with prefix fails.
void fail(std::string_view prefix);

void set_pixel_format(PixelFormat format);
void set_row_padding(int bytes);  // surface pitch = width x bytes per pixel + bytes
void set_screen(int width, int height);

// Queued for the display window, delivered by PeekMessageA in order.
void post(UINT message, WPARAM wParam, LPARAM lParam);
// Results of GetAsyncKeyState in turn; 0 once they run out.
void script_keys(std::vector<SHORT> results);
// Results of timeGetTime in turn; the last one repeats.
void script_times(std::vector<DWORD> results);

// Bytes of a surface ("back", "offscreen") and its pitch, as Lock hands them out.
std::vector<std::uint8_t>& surface_bytes(std::string_view name);
LONG surface_pitch(std::string_view name);
// A copy of the shown surface's bytes at every Flip or window Blt.
const std::vector<std::vector<std::uint8_t>>& shown_frames();

}  // namespace fake
