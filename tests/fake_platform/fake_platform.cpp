// The scripted platform's state and its Win32 and DirectDraw functions. Handles
// are named in the transcript by what they are ("window", "primary", "back").
#include "fake_platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mmsystem.h>

namespace {

struct Surface;

// All of the scripted platform's settings, queues and transcript live here, so fake::reset can
// restore the defaults with one assignment. The three surfaces, the clipper and the DirectDraw
// object live outside it, and reset clears them separately.
struct State {
    // While false, text() yields empty strings, begin records nothing and failing() never matches,
    // so scripted failures only take effect while recording.
    bool recording = true;
    // The transcript holds one line per call, which becomes "call = result" once finish runs.
    // Sleep and ExitProcess leave their lines without a result.
    std::vector<std::string> calls;
    // Prefixes given to fake::fail. A recorded call line that starts with any of them fails, until
    // reset empties the list.
    std::vector<std::string> failing;
    fake::PixelFormat format = fake::XRGB8888;
    int row_padding = 0;
    int screen_width = 1024;
    int screen_height = 768;
    // Messages added by fake::post, all addressed to WINDOW, and read from the front by
    // PeekMessageA.
    std::deque<MSG> queue;
    // Scripted GetAsyncKeyState results. key_source, when set, is used instead.
    std::deque<SHORT> keys;
    // Scripted timeGetTime results. time_source, when set, is used instead.
    std::deque<DWORD> times;
    SHORT (*key_source)() = nullptr;
    DWORD (*time_source)() = nullptr;
    void (*call_hook)(const std::string&) = nullptr;
    // A copy of each frame that Blt or Flip put on the screen while recording.
    std::vector<std::vector<std::uint8_t>> shown;
    std::size_t shown_count = 0;
    bool screen_taken = false;  // by another application: surfaces lost, Restore refused

    bool class_registered = false;
    WNDCLASSA window_class{};
    bool window_alive = false;
    bool popup = false;
    RECT window_rect{};  // outer rectangle on the screen
    POINT cursor{};      // the pointer on the screen
    bool covered = false;  // another program's window lies over ours
    // A nonzero value means SetDisplayMode is in effect. CreateSurface then sizes a primary from
    // dd_mode_width and dd_mode_height instead of the screen.
    int dd_mode_bits = 0;
    int dd_mode_width = 0;
    int dd_mode_height = 0;
};
State state;

// Not recording, every line is left empty: the transcript's text is what would
// otherwise take heap memory inside the platform during a long run.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 512-byte buffer, so vsnprintf cuts any longer call line short at 511 characters.
// The format attribute lets the compiler check each call's arguments against its format string.
std::string text(const char* format, ...)
{
    if (!state.recording)
        return {};
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A null pointer prints as a bare null, so the transcript tells it apart from a quoted string.
std::string quoted(const char* s)
{
    return s ? text("\"%s\"", s) : text("null");
}

// Any result other than DD_OK prints as its hexadecimal value.
std::string hresult(HRESULT result)
{
    return result == DD_OK ? text("DD_OK") : text("DDERR 0x%x", unsigned(result));
}

std::string rect(const RECT& r)
{
    return text("{%d, %d, %d, %d}", int(r.left), int(r.top), int(r.right), int(r.bottom));
}

// Each handle is the address of its own char, so the four values are distinct, non-null, and
// recognisable by name().
char window_token, menu_token, arrow_token, library_token;
const HWND WINDOW = reinterpret_cast<HWND>(&window_token);
const HMENU MENU = reinterpret_cast<HMENU>(&menu_token);
const HCURSOR ARROW = reinterpret_cast<HCURSOR>(&arrow_token);
const HMODULE LIBRARY = reinterpret_cast<HMODULE>(&library_token);

const char* name(const void* handle);

// begin returns this index when nothing was recorded; failing and finish then treat the call as
// having no line.
constexpr std::size_t NOT_RECORDED = std::size_t(-1);

// Records a call; the result is added when the call returns.
std::size_t begin(const std::string& call)
{
    // The hook sees every call, recording or not. While not recording, lines built with text()
    // reach it as empty strings, but literal lines such as "clipper->Release()" still arrive
    // whole.
    if (state.call_hook)
        state.call_hook(call);
    if (!state.recording)
        return NOT_RECORDED;
    state.calls.push_back(call);
    return state.calls.size() - 1;
}

// rfind(prefix, 0) == 0 is a starts-with test. For example, fail("ddraw->CreateSurface") fails
// every CreateSurface on a live object, but a released object's line begins "ddraw (released)->"
// and does not match.
bool failing(std::size_t line)
{
    if (line == NOT_RECORDED)
        return false;
    for (const std::string& prefix : state.failing)
        if (state.calls[line].rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Works by index rather than by pointer, so calls recorded in between, for example by a window
// procedure, do not invalidate the line being finished.
void finish(std::size_t line, std::string_view result)
{
    if (line == NOT_RECORDED)
        return;
    state.calls[line] += " = ";
    state.calls[line] += result;
}

// A frame reached the screen: its bytes are kept while recording, counted always.
void show(const std::vector<std::uint8_t>& bytes)
{
    // The count grows even when recording is off, so a long unrecorded run can still be checked by
    // shown_count.
    ++state.shown_count;
    if (state.recording)
        state.shown.push_back(bytes);
}

// Rounds bits up to whole bytes: 15 or 16 bits give 2, 24 gives 3 and 32 gives 4.
int bytes_per_pixel()
{
    return int(state.format.bits + 7) / 8;
}

// The single clipper that CreateClipper hands out. alive is set by CreateClipper and cleared by
// Release, and window holds the handle from the last successful SetHWnd. Unlike Surface, its lines
// carry no "(released)" mark.
struct Clipper final : IDirectDrawClipper {
    bool alive = false;
    HWND window = nullptr;

    ULONG Release() override
    {
        finish(begin("clipper->Release()"), "0");
        alive = false;
        return 0;
    }

    HRESULT SetHWnd(DWORD dwFlags, HWND hWnd) override
    {
        const std::size_t line = begin(text("clipper->SetHWnd(0x%x, %s)", unsigned(dwFlags), name(hWnd)));
        const HRESULT result = failing(line) ? DDERR_GENERIC : DD_OK;
        if (result == DD_OK)
            window = hWnd;
        finish(line, hresult(result));
        return result;
    }
};

// One of three fixed surfaces. label starts its transcript lines, and make rebuilds its size and
// memory in place each time CreateSurface picks it.
struct Surface final : IDirectDrawSurface {
    const char* label;
    bool alive = false;
    int width = 0;
    int height = 0;
    LONG pitch = 0;
    std::vector<std::uint8_t> bytes;
    // The back buffer chained to a primary. Only CreateSurface sets it, when the request asks for
    // flipping.
    Surface* attached = nullptr;
    bool locked = false;
    bool lost = false;  // its memory taken away, until a Restore gives it back

    explicit Surface(const char* l) : label(l) {}

    // After Release, each line reads "label (released)->...", which shows use after release and
    // stops fail prefixes such as "primary->Blt" from matching.
    std::string call(const char* rest)
    {
        return text("%s%s->%s", label, alive ? "" : " (released)", rest);
    }
    std::string call(const std::string& rest) { return call(rest.c_str()); }

    // Pitch is the row width plus row_padding. At 32 bits, width 640 and padding 16 give 640*4+16
    // = 2576 bytes per row, or 2576*480 bytes for a height of 480. A negative height gives no
    // bytes. Any chain, lock or loss is dropped.
    void make(int w, int h)
    {
        alive = true;
        width = w;
        height = h;
        pitch = w * bytes_per_pixel() + state.row_padding;
        bytes.assign(std::size_t(pitch) * std::size_t(h > 0 ? h : 0), 0xEE);  // untouched bytes stay 0xEE
        attached = nullptr;
        locked = false;
        lost = false;
    }

    ULONG Release() override
    {
        // Returns 0 whatever the call count. Releasing a primary also marks its back buffer as
        // released.
        finish(begin(call("Release()")), "0");
        alive = false;
        if (attached)
            attached->alive = false;  // the chain goes with its primary
        return 0;
    }

    // Rectangles, flags and fx only appear in the transcript. On success, no bytes are copied into
    // this surface: the source's bytes are recorded as the shown frame.
    HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
                LPDDBLTFX lpDDBltFx) override
    {
        const std::size_t line =
            begin(call(text("Blt(%s, %s, %s, 0x%x, %s)", lpDestRect ? rect(*lpDestRect).c_str() : "null",
                            name(lpDDSrcSurface), lpSrcRect ? rect(*lpSrcRect).c_str() : "null",
                            unsigned(dwFlags), lpDDBltFx ? "fx" : "null")));
        const auto* source = static_cast<Surface*>(lpDDSrcSurface);
        // A scripted failure or a null source gives DDERR_GENERIC before loss is checked. Then
        // loss on either side gives DDERR_SURFACELOST.
        const HRESULT result = failing(line) || !source ? DDERR_GENERIC
                               : lost || source->lost ? DDERR_SURFACELOST
                                                      : DD_OK;
        if (result == DD_OK)
            show(source->bytes);
        finish(line, hresult(result));
        return result;
    }

    // Does not swap buffers: a successful flip shows the chained back buffer's bytes. A primary
    // without a chain gives DDERR_GENERIC.
    HRESULT Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD dwFlags) override
    {
        const std::size_t line =
            begin(call(text("Flip(%s, 0x%x)", name(lpDDSurfaceTargetOverride), unsigned(dwFlags))));
        const HRESULT result = failing(line) || !attached     ? DDERR_GENERIC
                               : lost || attached->lost ? DDERR_SURFACELOST
                                                        : DD_OK;
        if (result == DD_OK)
            show(attached->bytes);
        finish(line, hresult(result));
        return result;
    }

    HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps, IDirectDrawSurface** lplpDDAttachedSurface) override
    {
        const std::size_t line = begin(call(text("GetAttachedSurface({caps 0x%x}, out)", unsigned(lpDDSCaps->dwCaps))));
        *lplpDDAttachedSurface = nullptr;
        HRESULT result = DDERR_GENERIC;
        // The caps must equal DDSCAPS_BACKBUFFER exactly, so any extra bit fails. The output was
        // nulled first, so every failure leaves it null.
        if (!failing(line) && attached && lpDDSCaps->dwCaps == DDSCAPS_BACKBUFFER) {
            *lplpDDAttachedSurface = attached;
            result = DD_OK;
        }
        finish(line, hresult(result) + (result == DD_OK ? " back" : ""));
        return result;
    }

    HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override
    {
        const std::size_t line = begin(call(text("GetPixelFormat({size %u})", unsigned(lpDDPixelFormat->dwSize))));
        // Reports state.format from set_pixel_format. A wrong dwSize fails, and every field not
        // assigned below is left as the caller set it.
        if (failing(line) || lpDDPixelFormat->dwSize != sizeof(DDPIXELFORMAT)) {
            finish(line, hresult(DDERR_GENERIC));
            return DDERR_GENERIC;
        }
        const fake::PixelFormat& f = state.format;
        lpDDPixelFormat->dwFlags = f.flags;
        lpDDPixelFormat->dwRGBBitCount = f.bits;
        lpDDPixelFormat->dwRBitMask = f.red;
        lpDDPixelFormat->dwGBitMask = f.green;
        lpDDPixelFormat->dwBBitMask = f.blue;
        finish(line, text("DD_OK {flags 0x%x, bits %u, masks 0x%x 0x%x 0x%x}", unsigned(f.flags), unsigned(f.bits),
                          unsigned(f.red), unsigned(f.green), unsigned(f.blue)));
        return DD_OK;
    }

    // Hands out the whole surface whatever the rectangle. Every refusal, whether scripted, a wrong
    // dwSize, a lost surface or cleared memory, reports DDERR_SURFACELOST.
    HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC desc, DWORD dwFlags, HANDLE hEvent) override
    {
        const bool size_ok = desc && desc->dwSize == sizeof(DDSURFACEDESC);
        const std::size_t line = begin(call(text("Lock(%s, {%s}, 0x%x, %s)", lpDestRect ? "rect" : "null",
                                                 size_ok ? "size ok" : "size WRONG", unsigned(dwFlags),
                                                 hEvent ? "event" : "null")));
        // fake::reset clears bytes but keeps height, so a surface held across a reset has empty
        // bytes with a positive height and is refused. A zero-height surface has no bytes either,
        // yet still locks.
        if (failing(line) || !size_ok || lost || (bytes.empty() && height > 0)) {
            finish(line, hresult(DDERR_SURFACELOST));
            return DDERR_SURFACELOST;
        }
        desc->lpSurface = bytes.data();
        desc->lPitch = pitch;
        desc->dwWidth = DWORD(width);
        desc->dwHeight = DWORD(height);
        locked = true;
        finish(line, "DD_OK");
        return DD_OK;
    }

    // A surface that is not lost succeeds unchanged. A lost one is refused with
    // DDERR_NOEXCLUSIVEMODE until give_screen_back has run. Its bytes are not refilled, so they
    // still hold take_screen's 0xDD.
    HRESULT Restore() override
    {
        const std::size_t line = begin(call("Restore()"));
        HRESULT result = failing(line) ? DDERR_GENERIC : DD_OK;
        if (result == DD_OK && lost) {
            if (state.screen_taken) {
                result = DDERR_NOEXCLUSIVEMODE;
            } else {
                lost = false;  // memory back, its content undefined (still the loss's fill)
                if (attached)
                    attached->lost = false;  // a primary brings back its chain
            }
        }
        finish(line, hresult(result));
        return result;
    }

    HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override
    {
        const std::size_t line = begin(call(text("SetClipper(%s)", name(lpDDClipper))));
        const HRESULT result = failing(line) ? DDERR_GENERIC : DD_OK;
        finish(line, hresult(result));
        return result;
    }

    // Always succeeds and clears locked. The line shows whether the pointer is the one Lock handed
    // out, so a test can see an Unlock that passed a different one.
    HRESULT Unlock(LPVOID lpSurfaceData) override
    {
        const std::size_t line = begin(call(text(
            "Unlock(%s)", lpSurfaceData == bytes.data() && locked ? "locked bytes" : "OTHER POINTER")));
        locked = false;
        finish(line, "DD_OK");
        return DD_OK;
    }
};

// One object per role: each primary request reuses primary and back, and every other request
// reuses offscreen, so creating again overwrites the earlier surface of that kind.
Surface primary("primary");
Surface back("back");
Surface offscreen("offscreen");
Clipper clipper;

// The single DirectDraw object from DirectDrawCreate. Its lines gain "(released)" after Release,
// as Surface lines do.
struct DirectDraw final : IDirectDraw {
    bool alive = false;

    std::string call(const std::string& rest)
    {
        return text("ddraw%s->%s", alive ? "" : " (released)", rest.c_str());
    }

    ULONG Release() override
    {
        finish(begin(call("Release()")), "0");
        alive = false;
        return 0;
    }

    // Each success hands out the same clipper object and marks it alive again.
    HRESULT CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* out, IUnknown* pUnkOuter) override
    {
        const std::size_t line =
            begin(call(text("CreateClipper(0x%x, out, %s)", unsigned(dwFlags), pUnkOuter ? "outer" : "null")));
        *out = nullptr;
        if (failing(line)) {
            finish(line, hresult(DDERR_GENERIC));
            return DDERR_GENERIC;
        }
        clipper.alive = true;
        *out = &clipper;
        finish(line, "DD_OK clipper");
        return DD_OK;
    }

    HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* pUnkOuter) override
    {
        // The request's fields are described before the call is recorded, so the line names them,
        // and a fail prefix can target, say, a primary by its caps. desc is read before any check,
        // so it must point at a description.
        std::string fields = desc->dwSize == sizeof(DDSURFACEDESC) ? "" : "size WRONG, ";
        fields += text("flags 0x%x", unsigned(desc->dwFlags));
        if (desc->dwFlags & DDSD_BACKBUFFERCOUNT)
            fields += text(", backbuffers %u", unsigned(desc->dwBackBufferCount));
        if (desc->dwFlags & DDSD_HEIGHT)
            fields += text(", height %u", unsigned(desc->dwHeight));
        if (desc->dwFlags & DDSD_WIDTH)
            fields += text(", width %u", unsigned(desc->dwWidth));
        if (desc->dwFlags & DDSD_CAPS)
            fields += text(", caps 0x%x", unsigned(desc->ddsCaps.dwCaps));
        const std::size_t line =
            begin(call(text("CreateSurface({%s}, out, %s)", fields.c_str(), pUnkOuter ? "outer" : "null")));
        *out = nullptr;
        if (failing(line) || desc->dwSize != sizeof(DDSURFACEDESC)) {
            finish(line, hresult(DDERR_GENERIC));
            return DDERR_GENERIC;
        }
        if (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
            const bool full_screen = state.dd_mode_bits != 0;
            // After SetDisplayMode(640, 480, 16), a primary is 640x480. Without a mode, it takes
            // the screen size, 1024x768 unless set_screen changed it.
            primary.make(full_screen ? state.dd_mode_width : state.screen_width,
                         full_screen ? state.dd_mode_height : state.screen_height);
            // A back buffer needs both the DDSD_BACKBUFFERCOUNT flag and the DDSCAPS_FLIP cap. The
            // count's value itself is not read, and at most one back buffer is made.
            if ((desc->dwFlags & DDSD_BACKBUFFERCOUNT) && (desc->ddsCaps.dwCaps & DDSCAPS_FLIP)) {
                back.make(primary.width, primary.height);
                primary.attached = &back;
            }
            *out = &primary;
            finish(line, "DD_OK primary");
        } else {
            // Width and height are taken from desc even when DDSD_WIDTH or DDSD_HEIGHT is absent.
            offscreen.make(int(desc->dwWidth), int(desc->dwHeight));
            *out = &offscreen;
            finish(line, "DD_OK offscreen");
        }
        return DD_OK;
    }

    HRESULT RestoreDisplayMode() override
    {
        const std::size_t line = begin(call("RestoreDisplayMode()"));
        // Clearing only the bits suffices, since CreateSurface looks at nothing else to choose the
        // screen size.
        state.dd_mode_bits = 0;
        finish(line, "DD_OK");
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override
    {
        const std::size_t line =
            begin(call(text("SetCooperativeLevel(%s, 0x%x)", name(hWnd), unsigned(dwFlags))));
        const HRESULT result = failing(line) ? DDERR_GENERIC : DD_OK;
        finish(line, hresult(result));
        return result;
    }

    HRESULT SetDisplayMode(DWORD w, DWORD h, DWORD bpp) override
    {
        const std::size_t line =
            begin(call(text("SetDisplayMode(%u, %u, %u)", unsigned(w), unsigned(h), unsigned(bpp))));
        // A scripted failure reports DDERR_INVALIDMODE and leaves the mode and the window
        // unchanged.
        if (failing(line)) {
            finish(line, hresult(DDERR_INVALIDMODE));
            return DDERR_INVALIDMODE;
        }
        state.dd_mode_bits = int(bpp);
        state.dd_mode_width = int(w);
        state.dd_mode_height = int(h);
        // The exclusive window comes to cover the screen, which keeps its size here
        // (as where the video mode cannot change and the picture is scaled).
        state.window_rect = RECT{0, 0, state.screen_width, state.screen_height};
        finish(line, "DD_OK");
        return DD_OK;
    }
};

DirectDraw direct_draw;

// Compares against each known pointer. Surfaces and the clipper are compared as the interface
// pointers that calls receive, and any other non-null value prints as UNKNOWN.
const char* name(const void* handle)
{
    if (!handle)
        return "null";
    if (handle == WINDOW)
        return "window";
    if (handle == MENU)
        return "menu";
    if (handle == ARROW)
        return "arrow";
    if (handle == LIBRARY)
        return "ddraw.dll";
    if (handle == static_cast<const IDirectDrawSurface*>(&primary))
        return "primary";
    if (handle == static_cast<const IDirectDrawSurface*>(&back))
        return "back";
    if (handle == static_cast<const IDirectDrawSurface*>(&offscreen))
        return "offscreen";
    if (handle == static_cast<const IDirectDrawClipper*>(&clipper))
        return "clipper";
    return "UNKNOWN";
}

// A popup has no frame, so its client area is the whole outer rectangle. A framed window loses the
// frame's total width and height, which undoes AdjustWindowRect, so a client size grown there and
// passed to CreateWindowExA comes back unchanged.
RECT client_rect()
{
    const RECT& w = state.window_rect;
    if (state.popup)
        return RECT{0, 0, w.right - w.left, w.bottom - w.top};
    return RECT{0, 0, w.right - w.left - (fake::FRAME.right - fake::FRAME.left),
                w.bottom - w.top - (fake::FRAME.bottom - fake::FRAME.top)};
}

std::string message_text(const MSG& m)
{
    return text("{%s, 0x%x, 0x%llx, 0x%llx}", name(m.hwnd), m.message,
                static_cast<unsigned long long>(m.wParam), static_cast<unsigned long long>(m.lParam));
}

}  // namespace

namespace fake {

// Surfaces keep their width, height, pitch and locked flag. Only their memory, chain, liveness and
// loss are cleared, which is what Lock's empty-memory test relies on.
void reset()
{
    state = State{};
    for (Surface* s : {&primary, &back, &offscreen}) {
        s->alive = false;
        s->bytes.clear();
        s->attached = nullptr;
        s->lost = false;
    }
    clipper.alive = false;
    direct_draw.alive = false;
}

const std::vector<std::string>& calls()
{
    return state.calls;
}

// A start beyond the end gives an empty list. Taking calls().size() before a step and passing it
// here yields just that step's calls.
std::vector<std::string> calls_from(std::size_t first)
{
    return {state.calls.begin() + std::ptrdiff_t(std::min(first, state.calls.size())), state.calls.end()};
}

// Holds one hook at a time, and nullptr removes it. Reset clears it too.
void on_call(void (*hook)(const std::string& call))
{
    state.call_hook = hook;
}

// Prefixes accumulate, and only reset removes them.
void fail(std::string_view prefix)
{
    state.failing.emplace_back(prefix);
}

void record(bool on)
{
    state.recording = on;
}

// Only live surfaces become lost. Filling them with 0xDD makes lost content distinguishable from
// the 0xEE of fresh memory.
void take_screen()
{
    state.screen_taken = true;
    for (Surface* s : {&primary, &back, &offscreen})
        if (s->alive) {
            s->lost = true;
            std::fill(s->bytes.begin(), s->bytes.end(), std::uint8_t(0xDD));
        }
}

void give_screen_back()
{
    state.screen_taken = false;
}

void set_pixel_format(PixelFormat format)
{
    state.format = format;
}

void set_row_padding(int bytes)
{
    state.row_padding = bytes;
}

void set_screen(int width, int height)
{
    state.screen_width = width;
    state.screen_height = height;
}

void set_cursor(int x, int y)
{
    state.cursor = POINT{x, y};
}

void cover_window(bool covered)
{
    state.covered = covered;
}

void post(UINT message, WPARAM wParam, LPARAM lParam)
{
    state.queue.push_back(MSG{WINDOW, message, wParam, lParam, 0, POINT{0, 0}});
}

// Replaces any earlier script. Each GetAsyncKeyState for a valid key uses up one result, then
// returns 0 once the script is empty.
void script_keys(std::vector<SHORT> results)
{
    state.keys.assign(results.begin(), results.end());
}

// Replaces any earlier script. timeGetTime keeps repeating the last result instead of running out.
void script_times(std::vector<DWORD> results)
{
    state.times.assign(results.begin(), results.end());
}

void key_source(SHORT (*next)())
{
    state.key_source = next;
}

void time_source(DWORD (*next)())
{
    state.time_source = next;
}

// Any name other than "offscreen" or "primary" selects back. The reference stays usable until make
// or reset changes that vector.
std::vector<std::uint8_t>& surface_bytes(std::string_view which)
{
    return which == "offscreen" ? offscreen.bytes : which == "primary" ? primary.bytes : back.bytes;
}

LONG surface_pitch(std::string_view which)
{
    return which == "offscreen" ? offscreen.pitch : which == "primary" ? primary.pitch : back.pitch;
}

const std::vector<std::vector<std::uint8_t>>& shown_frames()
{
    return state.shown;
}

std::size_t shown_count()
{
    return state.shown_count;
}

}  // namespace fake

// The class is copied by value, with its string pointers kept as given, so DispatchMessageA can
// call its window procedure later. A second registration replaces the first.
ATOM WINAPI RegisterClassA(const WNDCLASSA* c)
{
    const std::size_t line = begin(text(
        "RegisterClassA({style 0x%x, proc %s, extra %d %d, instance %s, icon %s, cursor %s, brush %s, menu %s, "
        "class %s})",
        c->style, c->lpfnWndProc ? "set" : "null", c->cbClsExtra, c->cbWndExtra, name(c->hInstance),
        name(c->hIcon), name(c->hCursor), name(c->hbrBackground),
        quoted(c->lpszMenuName).c_str(), quoted(c->lpszClassName).c_str()));
    if (failing(line)) {
        finish(line, "0");
        return 0;
    }
    state.class_registered = true;
    state.window_class = *c;
    finish(line, "1");
    return 1;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    const std::size_t line = begin(text("CreateWindowExA(0x%x, %s, %s, 0x%x, %d, %d, %d, %d, %s, %s, %s, %s)",
                                        unsigned(dwExStyle), quoted(lpClassName).c_str(), quoted(lpWindowName).c_str(),
                                        unsigned(dwStyle), X, Y, nWidth, nHeight, name(hWndParent),
                                        name(hMenu), name(hInstance), lpParam ? "param" : "null"));
    // Needs an earlier successful RegisterClassA, but the class name is not compared. The outer
    // rectangle is taken as given, and WS_POPUP alone decides whether it has a frame.
    if (failing(line) || !state.class_registered) {
        finish(line, "null");
        return nullptr;
    }
    state.window_alive = true;
    state.popup = (dwStyle & WS_POPUP) != 0;
    state.window_rect = RECT{X, Y, X + nWidth, Y + nHeight};
    finish(line, "window");
    return WINDOW;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    finish(begin(text("ShowWindow(%s, %d)", name(hWnd), nCmdShow)), "0");
    return FALSE;
}

// Adds FRAME to each edge whatever the style or menu flag, and never fails.
BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu)
{
    const std::size_t line =
        begin(text("AdjustWindowRect(%s, 0x%x, %d)", rect(*lpRect).c_str(), unsigned(dwStyle), bMenu));
    lpRect->left += fake::FRAME.left;
    lpRect->top += fake::FRAME.top;
    lpRect->right += fake::FRAME.right;
    lpRect->bottom += fake::FRAME.bottom;
    finish(line, text("1 %s", rect(*lpRect).c_str()));
    return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex)
{
    // Only the two screen-size indexes are known, and every other index returns 0. No fail prefix
    // applies, since failing is not consulted.
    const int value = nIndex == SM_CXSCREEN ? state.screen_width : nIndex == SM_CYSCREEN ? state.screen_height : 0;
    finish(begin(text("GetSystemMetrics(%d)", nIndex)), std::to_string(value));
    return value;
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    const std::size_t line = begin(text("GetSystemMenu(%s, %d)", name(hWnd), bRevert));
    // Only the created window's handle has a system menu. Any other handle gets null.
    const HMENU menu = failing(line) || hWnd != WINDOW ? nullptr : MENU;
    finish(line, name(menu));
    return menu;
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    finish(begin(text("AppendMenuA(%s, 0x%x, 0x%llx, %s)", name(hMenu), uFlags,
                      static_cast<unsigned long long>(uIDNewItem), quoted(lpNewItem).c_str())),
           "1");
    return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    finish(begin(text("LoadCursorA(%s, %llu)", name(hInstance),
                      static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(lpCursorName)))),
           "arrow");
    return ARROW;
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor)
{
    finish(begin(text("SetCursor(%s)", name(hCursor))), "null");
    return nullptr;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    finish(begin(text("SetWindowPos(%s, %s, %d, %d, %d, %d, 0x%x)", name(hWnd), name(hWndInsertAfter),
                      X, Y, cx, cy, uFlags)),
           "1");
    // The rectangle comes from X, Y, cx and cy whatever uFlags says, and changes after the call is
    // recorded.
    state.window_rect = RECT{X, Y, X + cx, Y + cy};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    const std::size_t line =
        begin(text("ClientToScreen(%s, {%d, %d})", name(hWnd), int(lpPoint->x), int(lpPoint->y)));
    // The client origin sits inside the frame. With window_rect.left at 100 and a FRAME.left of
    // -8, client x 0 maps to screen x 108. A popup adds only its position.
    lpPoint->x += state.window_rect.left - (state.popup ? 0 : fake::FRAME.left);
    lpPoint->y += state.window_rect.top - (state.popup ? 0 : fake::FRAME.top);
    finish(line, text("1 {%d, %d}", int(lpPoint->x), int(lpPoint->y)));
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    const std::size_t line =
        begin(text("ScreenToClient(%s, {%d, %d})", name(hWnd), int(lpPoint->x), int(lpPoint->y)));
    // Subtracts exactly the offset that ClientToScreen adds, so the two round-trip.
    lpPoint->x -= state.window_rect.left - (state.popup ? 0 : fake::FRAME.left);
    lpPoint->y -= state.window_rect.top - (state.popup ? 0 : fake::FRAME.top);
    finish(line, text("1 {%d, %d}", int(lpPoint->x), int(lpPoint->y)));
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint)
{
    const std::size_t line = begin(text("GetCursorPos(out)"));
    *lpPoint = state.cursor;
    finish(line, text("1 {%d, %d}", int(lpPoint->x), int(lpPoint->y)));
    return TRUE;
}

HWND WINAPI WindowFromPoint(POINT Point)
{
    const std::size_t line = begin(text("WindowFromPoint({%d, %d})", int(Point.x), int(Point.y)));
    const RECT& r = state.window_rect;
    // Right and bottom are exclusive: a rectangle {0, 0, 800, 600} holds x 799 but not x 800.
    const bool inside = Point.x >= r.left && Point.x < r.right && Point.y >= r.top && Point.y < r.bottom;
    // Gives null after DestroyWindow, and while cover_window(true) is in effect.
    const HWND window = state.window_alive && inside && !state.covered ? WINDOW : nullptr;
    finish(line, name(window));
    return window;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    const std::size_t line = begin(text("GetClientRect(%s, out)", name(hWnd)));
    *lpRect = client_rect();
    finish(line, text("1 %s", rect(*lpRect).c_str()));
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    finish(begin(text("DefWindowProcA(%s, 0x%x, 0x%llx, 0x%llx)", name(hWnd), Msg,
                      static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam))),
           "7");
    return 7;  // a value no handler of the display returns by itself
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    const std::size_t line =
        begin(text("PeekMessageA(out, %s, %u, %u, %u)", name(hWnd), wMsgFilterMin, wMsgFilterMax, wRemoveMsg));
    // The window and range filters are ignored. An empty queue returns 0 and leaves lpMsg
    // untouched.
    if (state.queue.empty()) {
        finish(line, "0");
        return FALSE;
    }
    *lpMsg = state.queue.front();
    // Without PM_REMOVE, the same message comes back on the next peek.
    if (wRemoveMsg & PM_REMOVE)
        state.queue.pop_front();
    finish(line, text("1 %s", message_text(*lpMsg).c_str()));
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg)
{
    // Only recorded: no character messages are ever queued.
    finish(begin(text("TranslateMessage(%s)", message_text(*lpMsg).c_str())), "0");
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    const std::size_t line = begin(text("DispatchMessageA(%s)", message_text(*lpMsg).c_str()));
    // The dispatch line is recorded before the window procedure runs, so calls the procedure makes
    // appear after it, and the procedure's result is appended when it returns. Without a
    // registered procedure, the result is 0.
    const LRESULT result = state.class_registered && state.window_class.lpfnWndProc
                               ? state.window_class.lpfnWndProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam,
                                                                lpMsg->lParam)
                               : 0;
    finish(line, std::to_string(result));
    return result;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    // Succeeds only the first time for WINDOW. Any call, even with another handle, marks the
    // window destroyed.
    const BOOL result = hWnd == WINDOW && state.window_alive ? TRUE : FALSE;
    finish(begin(text("DestroyWindow(%s)", name(hWnd))), std::to_string(result));
    state.window_alive = false;
    return result;
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni)
{
    const char* buffer = pvParam ? "buffer" : "null";
    finish(begin(text("SystemParametersInfoA(%u, %u, %s, %u)", uiAction, uiParam, buffer, fWinIni)), "1");
    return TRUE;
}

SHORT WINAPI GetAsyncKeyState(int vKey)
{
    SHORT result = 0;
    // The result is chosen before the call is recorded, so calls made by a key_source, if any,
    // come first in the transcript.
    if (vKey < 0 || vKey > 255) {
        // No such key: 0, as on Windows, and no scripted result is used up.
    } else if (state.key_source) {
        result = state.key_source();
    } else if (!state.keys.empty()) {
        result = state.keys.front();
        state.keys.pop_front();
    }
    finish(begin(text("GetAsyncKeyState(0x%x)", unsigned(vKey))), text("0x%x", unsigned(std::uint16_t(result))));
    return result;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    const std::size_t line = begin(text("LoadLibraryA(%s)", quoted(lpLibFileName).c_str()));
    // Every name loads the same module unless a fail prefix matches.
    const HMODULE module = failing(line) ? nullptr : LIBRARY;
    finish(line, name(module));
    return module;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    const std::size_t line = begin(text("GetProcAddress(%s, %s)", name(hModule), quoted(lpProcName).c_str()));
    // Only "DirectDrawCreate" resolves, and it resolves to this file's DirectDrawCreate, so code
    // that loads ddraw.dll at run time gets the scripted DirectDraw.
    if (failing(line) || std::strcmp(lpProcName, "DirectDrawCreate") != 0) {
        finish(line, "null");
        return nullptr;
    }
    finish(line, "DirectDrawCreate");
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DirectDrawCreate));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    finish(begin(text("FreeLibrary(%s)", name(hLibModule))), "1");
    return TRUE;
}

void WINAPI Sleep(DWORD dwMilliseconds)
{
    // Nothing waits and no result is appended, so the line has no " = ".
    begin(text("Sleep(%u)", unsigned(dwMilliseconds)));
}

void WINAPI ExitProcess(UINT uExitCode)
{
    begin(text("ExitProcess(%u)", uExitCode));
    // Throwing lets a test catch the exit code instead of ending the process. The recorded line
    // stays without a result.
    throw fake::Exit{uExitCode};
}

DWORD WINAPI timeGetTime()
{
    DWORD result = 0;
    if (state.time_source) {
        result = state.time_source();
    } else if (!state.times.empty()) {
        // Keeping the last entry makes it repeat: a script of {100, 116} yields 100, 116, 116 and
        // so on. An empty script with no source gives 0.
        result = state.times.front();
        if (state.times.size() > 1)
            state.times.pop_front();
    }
    finish(begin(text("timeGetTime()")), text("%u", unsigned(result)));
    return result;
}

HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter)
{
    const std::size_t line =
        begin(text("DirectDrawCreate(%s, out, %s)", lpGUID ? "guid" : "null", pUnkOuter ? "outer" : "null"));
    *lplpDD = nullptr;
    if (failing(line)) {
        finish(line, hresult(DDERR_GENERIC));
        return DDERR_GENERIC;
    }
    direct_draw.alive = true;
    *lplpDD = &direct_draw;
    finish(line, "DD_OK ddraw");
    return DD_OK;
}
