// The display device against the scripted platform: the calls of every open, present
// and close with their arguments, each failing step, and the window procedure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/convert.h"
#include "display/display.h"
#include "display/display_state.h"
#include "fake_platform/fake_platform.h"
#include "tests/support/lines.h"

namespace {


// The call without its result: what a failing call and its success have in common.
std::string call_of(const std::string& line)
{
    // Cuts the line at its first " = ". "ddraw->Release() = 0" becomes "ddraw->Release()". A line
    // with no result, such as "Sleep(1)", gets npos from find, so substr returns it whole.
    return line.substr(0, line.find(" = "));
}

// Keeps the transcript's order and length and strips only the results. A failed call can then
// match the clean open's line for that call, since the two differ only after " = ".
Lines calls_only(const Lines& lines)
{
    Lines out;
    for (const std::string& line : lines)
        out.push_back(call_of(line));
    return out;
}

// Both modes make these three calls first, before any window exists. A failure here leaves the
// window handle null, which the close lists for these cases show as DestroyWindow(null).
const Lines OPEN_COMMON = {
    R"(LoadLibraryA("ddraw.dll") = ddraw.dll)",
    R"(GetProcAddress(ddraw.dll, "DirectDrawCreate") = DirectDrawCreate)",
    R"(DirectDrawCreate(null, out, null) = DD_OK ddraw)",
};

// The full-screen window is created with a zero size. The exclusive level is set before the
// display mode and the mode before the flipping primary, and the back buffer is then taken from
// the primary. Every argument must match the fake's formatting character for character, because
// the tests compare whole strings.
const Lines OPEN_FULL_SCREEN = {
    R"(RegisterClassA({style 0x0, proc set, extra 0 0, instance null, icon null, cursor null, brush null, )"
    R"(menu null, class "Morvain"}) = 1)",
    R"(CreateWindowExA(0x0, "Morvain", "Morvain", 0x80000000, 0, 0, 0, 0, null, null, null, null) = window)",
    R"(ShowWindow(window, 1) = 0)",
    R"(ddraw->SetCooperativeLevel(window, 0x11) = DD_OK)",
    R"(ddraw->SetDisplayMode(640, 480, 32) = DD_OK)",
    R"(ddraw->CreateSurface({flags 0x21, backbuffers 2, caps 0x4218}, out, null) = DD_OK primary)",
    R"(primary->GetAttachedSurface({caps 0x4}, out) = DD_OK back)",
};

// Screen 1024 x 768; the fake's frame makes the 640 x 480 client a 648 x 507 window.
const Lines OPEN_WINDOWED = {
    R"(LoadCursorA(null, 32512) = arrow)",
    R"(RegisterClassA({style 0x3, proc set, extra 0 0, instance null, icon null, cursor arrow, brush null, )"
    R"(menu null, class "Morvain"}) = 1)",
    R"(AdjustWindowRect({0, 0, 640, 480}, 0xcf0000, 0) = 1 {-4, -23, 644, 484})",
    R"(GetSystemMetrics(0) = 1024)",
    R"(GetSystemMetrics(1) = 768)",
    R"(CreateWindowExA(0x0, "Morvain", "Morvain", 0xcf0000, 188, 130, 648, 507, null, null, null, null) = window)",
    R"(ShowWindow(window, 1) = 0)",
    R"(GetSystemMenu(window, 0) = menu)",
    R"(AppendMenuA(menu, 0x0, 0x401, "Zoom 1 x 1") = 1)",
    R"(AppendMenuA(menu, 0x0, 0x402, "Zoom 2 x 2") = 1)",
    R"(AppendMenuA(menu, 0x0, 0x404, "Zoom 4 x 4") = 1)",
    R"(ddraw->SetCooperativeLevel(window, 0x8) = DD_OK)",
    R"(ddraw->CreateSurface({flags 0x1, caps 0x4200}, out, null) = DD_OK primary)",
    R"(ddraw->CreateSurface({flags 0x7, height 480, width 640, caps 0x40}, out, null) = DD_OK offscreen)",
    R"(ddraw->CreateClipper(0x0, out, null) = DD_OK clipper)",
    R"(clipper->SetHWnd(0x0, window) = DD_OK)",
    R"(primary->SetClipper(clipper) = DD_OK)",
};

// Both modes end the open by reading the primary's pixel format and then calling
// SystemParametersInfoA(17, 0, …). The close repeats that call with 1 as its second argument, even
// when the open failed early.
const Lines OPEN_END = {
    R"(primary->GetPixelFormat({size 32}) = DD_OK {flags 0x40, bits 32, masks 0xff0000 0xff00 0xff})",
    R"(SystemParametersInfoA(17, 0, null, 0) = 1)",
};

// The full-screen close releases the primary before it restores the display mode and the normal
// cooperative level. The window and the library go last. No line releases the back buffer on its
// own.
const Lines CLOSE_FULL_SCREEN = {
    "primary->Release() = 0",
    "ddraw->RestoreDisplayMode() = DD_OK",
    "ddraw->SetCooperativeLevel(window, 0x8) = DD_OK",
    "ddraw->Release() = 0",
    "DestroyWindow(window) = 1",
    "FreeLibrary(ddraw.dll) = 1",
    "SystemParametersInfoA(17, 1, null, 0) = 1",
};

// display_state and the fake's transcript are globals that every test shares. Any test that loops
// over cases calls SetUp itself before each case.
class DisplayDevice : public testing::Test {
protected:
    // Resets the display's global state and the fake before every test or case, so each one starts
    // with no window, no surfaces and app_active at 0.
    void SetUp() override
    {
        display_state = DisplayState{};
        fake::reset();
    }

    // The title "Morvain" reappears as both the class name and the window name in the expected
    // lines. In these tests display_open returns 1 on success and 0 on failure.
    static int open(int windowed, int width = 640, int height = 480)
    {
        return display_open("Morvain", width, height, windowed);
    }

    // Opens with success and starts the transcript afresh.
    static void open_cleanly(int windowed, int width = 640, int height = 480)
    {
        // An ASSERT inside a helper ends only the helper, not the test. On failure the message
        // prints the whole transcript, so the failing step can be seen.
        ASSERT_EQ(open(windowed, width, height), 1) << testing::PrintToString(fake::calls());
        // Records the transcript length, so since_open returns only the calls made after the open.
        marker = fake::calls().size();
    }

    // Several tests also move the marker by hand just before a present, to isolate that present's
    // calls.
    static Lines since_open() { return fake::calls_from(marker); }

    // SetUp does not reset this value. Each open_cleanly, or a direct assignment, sets it before
    // it is read.
    static inline std::size_t marker = 0;
};

// Besides the exact transcript, this checks that the registered class points at
// display_window_proc and that the converter matches the 32-bit format and masks the fake reports.
TEST_F(DisplayDevice, FullScreenOpenCallsEveryStepWithItsArguments)
{
    EXPECT_EQ(open(0), 1);
    EXPECT_EQ(fake::calls(), joined({OPEN_COMMON, OPEN_FULL_SCREEN, OPEN_END}));
    EXPECT_EQ(display_state.window_class.lpfnWndProc, &display_window_proc);
    EXPECT_EQ(display_state.selected_converter, request_converter(32, 0xFF0000, 0xFF00, 0xFF));
}

// The outer size comes from AdjustWindowRect's {-4, -23, 644, 484}: 644 − (−4) = 648 and 484 −
// (−23) = 507. In windowed mode the back surface is the offscreen surface, so presents write there
// and a blit shows them.
TEST_F(DisplayDevice, WindowedOpenCallsEveryStepWithItsArguments)
{
    EXPECT_EQ(open(1), 1);
    EXPECT_EQ(fake::calls(), joined({OPEN_COMMON, OPEN_WINDOWED, OPEN_END}));
    EXPECT_EQ(display_state.outer_width, 648);
    EXPECT_EQ(display_state.outer_height, 507);
    EXPECT_EQ(display_state.back_surface, display_state.offscreen_surface);
}

// A shift rounds toward minus infinity where a division would round toward zero: −107 >> 1 is −54,
// while −107 / 2 is −53. Index 8 is CreateWindowExA: three common calls, then LoadCursorA,
// RegisterClassA, AdjustWindowRect and two GetSystemMetrics calls come before it.
TEST_F(DisplayDevice, WindowedOpenCentresWithAnArithmeticShift)
{
    fake::set_screen(600, 400);  // (600 - 648) >> 1 = -24, (400 - 507) >> 1 = -54
    EXPECT_EQ(open(1), 1);
    EXPECT_EQ(fake::calls()[8], R"(CreateWindowExA(0x0, "Morvain", "Morvain", 0xcf0000, -24, -54, 648, 507, )"
                                R"(null, null, null, null) = window)");
}

// A canvas whose every Pixel differs in each channel and in alpha; another seed,
// another canvas.
std::vector<Pixel> pattern(int width, int height, std::uint32_t seed = 0)
{
    // The pixel count is computed in size_t, so a large width times height does not overflow int.
    std::vector<Pixel> pixels(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Pixel((i + seed * 7919u) * 2654435761u) ^ Pixel(i << 7);
    return pixels;
}

// The surface bytes that the converter gives for the canvas at the given pitch;
// bytes between rows keep the fake's 0xEE.
std::vector<std::uint8_t> converted(Converter convert, const std::vector<Pixel>& canvas, int width, int height,
                                    int pitch)
{
    // The buffer is prefilled with 0xEE, the fake's fill. Each row is converted from canvas offset
    // row × width into surface offset row × pitch, so only each row's leading bytes change. With a
    // height of 0 the result is an empty vector.
    std::vector<std::uint8_t> bytes(std::size_t(pitch) * std::size_t(height), 0xEE);
    for (int row = 0; row < height; ++row)
        convert(canvas.data() + std::size_t(row) * std::size_t(width),
                bytes.data() + std::size_t(row) * std::size_t(pitch), std::uint32_t(width));
    return bytes;
}

// Where each failure stops display_open, what the frames after it do, and what
// display_close then gives back.
struct OpenFailure {
    // Each field describes one failing open: its name for the trace, the mode, the call prefixes
    // made to fail, the format the fake reports, the expected display_open result, the open's
    // tail, and the close's calls.
    const char* what;
    int windowed;
    std::vector<const char*> failing;  // calls that fail, by the beginning of their line
    fake::PixelFormat format;
    int result;
    Lines last_calls;   // the open's calls from the first one that differs from a clean open
    Lines close_calls;  // display_close afterwards, results left out
};

// This is the close once the DirectDraw object and the window exist but no surface does. It is
// CLOSE_FULL_SCREEN without the primary's release, with results left out.
const Lines CLOSE_AFTER_DDRAW_FULL = {
    "ddraw->RestoreDisplayMode()", "ddraw->SetCooperativeLevel(window, 0x8)", "ddraw->Release()",
    "DestroyWindow(window)",       "FreeLibrary(ddraw.dll)",                  "SystemParametersInfoA(17, 1, null, 0)",
};
// The close once a primary exists. The primary is released before the mode is restored, as in a
// clean full-screen close.
const Lines CLOSE_WITH_PRIMARY = joined({Lines{"primary->Release()"}, CLOSE_AFTER_DDRAW_FULL});
// The windowed close releases the offscreen surface before the primary. No line releases the
// clipper.
const Lines CLOSE_WITH_OFFSCREEN =
    joined({Lines{"offscreen->Release()", "primary->Release()"}, CLOSE_AFTER_DDRAW_FULL});

// The format the fake reports once the 32-bit mode has been refused and 24 bits were accepted.
const fake::PixelFormat RGB888_24{DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF};
// The flags lack DDPF_RGB, so the open fails right after reading this format.
const fake::PixelFormat PALETTE_8{0x20, 8, 0, 0, 0};
// As the "no converter for the format" case shows, no converter matches these masks, so the open
// fails after GetPixelFormat.
const fake::PixelFormat RGB_ODD_MASKS{DDPF_RGB, 16, 0xF800, 0x7E0, 0x3F};

// A prefix makes every call that starts with it fail. "ddraw->SetDisplayMode" therefore refuses
// 32, 24 and 16 bits, while the full 32-bit line refuses only that depth. Both fallback chains are
// visible here: the depths go 32, then 24, then 16, and the primaries go two back buffers, then
// one, then a lone primary. The lone primary has no attached surface, so GetAttachedSurface fails
// on it. Only the "library missing" close skips FreeLibrary.
const OpenFailure OPEN_FAILURES[] = {
    {"library missing", 0, {"LoadLibraryA"}, fake::XRGB8888, 0,
     {R"(LoadLibraryA("ddraw.dll"))"},
     {"DestroyWindow(null)", "SystemParametersInfoA(17, 1, null, 0)"}},
    {"entry point missing", 0, {"GetProcAddress"}, fake::XRGB8888, 0,
     {R"(GetProcAddress(ddraw.dll, "DirectDrawCreate"))"},
     {"DestroyWindow(null)", "FreeLibrary(ddraw.dll)", "SystemParametersInfoA(17, 1, null, 0)"}},
    {"no DirectDraw object", 1, {"DirectDrawCreate"}, fake::XRGB8888, 0,
     {"DirectDrawCreate(null, out, null)"},
     {"DestroyWindow(null)", "FreeLibrary(ddraw.dll)", "SystemParametersInfoA(17, 1, null, 0)"}},
    {"exclusive level refused", 0, {"ddraw->SetCooperativeLevel"}, fake::XRGB8888, 0,
     {"ddraw->SetCooperativeLevel(window, 0x11)"}, CLOSE_AFTER_DDRAW_FULL},
    {"32 bits refused, 24 taken", 0, {"ddraw->SetDisplayMode(640, 480, 32)"}, RGB888_24, 1,
     {"ddraw->SetDisplayMode(640, 480, 32)", "ddraw->SetDisplayMode(640, 480, 24)",
      "ddraw->CreateSurface({flags 0x21, backbuffers 2, caps 0x4218}, out, null)",
      "primary->GetAttachedSurface({caps 0x4}, out)", "primary->GetPixelFormat({size 32})",
      "SystemParametersInfoA(17, 0, null, 0)"},
     CLOSE_WITH_PRIMARY},
    {"32 and 24 bits refused, 16 taken", 0,
     {"ddraw->SetDisplayMode(640, 480, 32)", "ddraw->SetDisplayMode(640, 480, 24)"}, fake::RGB565, 1,
     {"ddraw->SetDisplayMode(640, 480, 32)", "ddraw->SetDisplayMode(640, 480, 24)",
      "ddraw->SetDisplayMode(640, 480, 16)",
      "ddraw->CreateSurface({flags 0x21, backbuffers 2, caps 0x4218}, out, null)",
      "primary->GetAttachedSurface({caps 0x4}, out)", "primary->GetPixelFormat({size 32})",
      "SystemParametersInfoA(17, 0, null, 0)"},
     CLOSE_WITH_PRIMARY},
    {"every depth refused", 0, {"ddraw->SetDisplayMode"}, fake::XRGB8888, 0,
     {"ddraw->SetDisplayMode(640, 480, 32)", "ddraw->SetDisplayMode(640, 480, 24)",
      "ddraw->SetDisplayMode(640, 480, 16)"},
     CLOSE_AFTER_DDRAW_FULL},
    {"two back buffers refused, one taken", 0, {"ddraw->CreateSurface({flags 0x21, backbuffers 2"},
     fake::XRGB8888, 1,
     {"ddraw->CreateSurface({flags 0x21, backbuffers 2, caps 0x4218}, out, null)",
      "ddraw->CreateSurface({flags 0x21, backbuffers 1, caps 0x4218}, out, null)",
      "primary->GetAttachedSurface({caps 0x4}, out)", "primary->GetPixelFormat({size 32})",
      "SystemParametersInfoA(17, 0, null, 0)"},
     CLOSE_WITH_PRIMARY},
    {"both chains refused, the lone primary has no back buffer", 0, {"ddraw->CreateSurface({flags 0x21"},
     fake::XRGB8888, 0,
     {"ddraw->CreateSurface({flags 0x21, backbuffers 2, caps 0x4218}, out, null)",
      "ddraw->CreateSurface({flags 0x21, backbuffers 1, caps 0x4218}, out, null)",
      "ddraw->CreateSurface({flags 0x1, caps 0x4200}, out, null)", "primary->GetAttachedSurface({caps 0x4}, out)"},
     CLOSE_WITH_PRIMARY},
    {"every primary refused", 0, {"ddraw->CreateSurface"}, fake::XRGB8888, 0,
     {"ddraw->CreateSurface({flags 0x21, backbuffers 2, caps 0x4218}, out, null)",
      "ddraw->CreateSurface({flags 0x21, backbuffers 1, caps 0x4218}, out, null)",
      "ddraw->CreateSurface({flags 0x1, caps 0x4200}, out, null)"},
     CLOSE_AFTER_DDRAW_FULL},
    {"back buffer missing", 0, {"primary->GetAttachedSurface"}, fake::XRGB8888, 0,
     {"primary->GetAttachedSurface({caps 0x4}, out)"}, CLOSE_WITH_PRIMARY},
    {"pixel format unreadable", 0, {"primary->GetPixelFormat"}, fake::XRGB8888, 0,
     {"primary->GetPixelFormat({size 32})"}, CLOSE_WITH_PRIMARY},
    {"no RGB format", 1, {}, PALETTE_8, 0, {"primary->GetPixelFormat({size 32})"}, CLOSE_WITH_OFFSCREEN},
    {"no converter for the format", 0, {}, RGB_ODD_MASKS, 0, {"primary->GetPixelFormat({size 32})"},
     CLOSE_WITH_PRIMARY},
    {"windowed: normal level refused", 1, {"ddraw->SetCooperativeLevel"}, fake::XRGB8888, 0,
     {"ddraw->SetCooperativeLevel(window, 0x8)"}, CLOSE_AFTER_DDRAW_FULL},
    {"windowed: primary refused", 1, {"ddraw->CreateSurface({flags 0x1"}, fake::XRGB8888, 0,
     {"ddraw->CreateSurface({flags 0x1, caps 0x4200}, out, null)"}, CLOSE_AFTER_DDRAW_FULL},
    {"windowed: offscreen surface refused", 1, {"ddraw->CreateSurface({flags 0x7"}, fake::XRGB8888, 0,
     {"ddraw->CreateSurface({flags 0x7, height 480, width 640, caps 0x40}, out, null)"}, CLOSE_WITH_PRIMARY},
    {"windowed: no clipper", 1, {"ddraw->CreateClipper"}, fake::XRGB8888, 0,
     {"ddraw->CreateClipper(0x0, out, null)"}, CLOSE_WITH_OFFSCREEN},
    {"windowed: clipper cannot follow the window", 1, {"clipper->SetHWnd"}, fake::XRGB8888, 0,
     {"clipper->SetHWnd(0x0, window)"}, CLOSE_WITH_OFFSCREEN},
    {"windowed: clipper not set", 1, {"primary->SetClipper"}, fake::XRGB8888, 0,
     {"primary->SetClipper(clipper)"}, CLOSE_WITH_OFFSCREEN},
};

// Calls a present may make on a display that did not open: the pump and the
// window procedure's default, and the inactive sleep. No DirectDraw object.
bool touches_no_display_object(const std::string& line)
{
    // rfind(prefix, 0) == 0 is a prefix test. Only "Sleep(1)" passes; "Sleep(0)", which follows a
    // drawn frame, does not.
    for (const char* allowed :
         {"PeekMessageA(", "TranslateMessage(", "DispatchMessageA(", "DefWindowProcA(", "Sleep(1)"})
        if (line.rfind(allowed, 0) == 0)
            return true;
    return false;
}

// Each case fails its steps, checks the open's transcript and result, runs three frames and then
// checks what display_close gives back.
TEST_F(DisplayDevice, EachFailingStepEndsTheOpenWhereItFailsAndCloseGivesBackWhatExists)
{
    for (const OpenFailure& c : OPEN_FAILURES) {
        SCOPED_TRACE(c.what);
        // display_state and the fake are globals, so each case resets them before setting its own
        // format and failures.
        SetUp();
        // The format is set before the failures are armed. A case with no failing prefix fails
        // only through the format it reports.
        fake::set_pixel_format(c.format);
        for (const char* prefix : c.failing)
            fake::fail(prefix);
        EXPECT_EQ(open(c.windowed), c.result);

        // A clean open up to the first call that differs, then the case's own calls.
        const Lines* branch = c.windowed ? &OPEN_WINDOWED : &OPEN_FULL_SCREEN;
        // The clean open for the case's mode, with results removed so it can line up with a
        // failing transcript.
        const Lines clean = calls_only(joined({OPEN_COMMON, *branch, OPEN_END}));
        Lines expected;
        // Copies the clean calls until the case's first own call appears. Every case's first call
        // occurs in the clean list; if one did not, the whole clean list would be copied and the
        // comparison would fail.
        for (const std::string& call : clean) {
            if (call == c.last_calls.front())
                break;
            expected.push_back(call);
        }
        expected.insert(expected.end(), c.last_calls.begin(), c.last_calls.end());
        EXPECT_EQ(calls_only(fake::calls()), expected);
        if (c.result == 0) {
            // A failed open leaves no converter selected. Any case that stops before
            // GetPixelFormat also ends here.
            EXPECT_EQ(display_state.selected_converter, nullptr);
        }

        // The frame loop presents regardless, and the platform reports the
        // application active: an open display draws every frame, one that did
        // not open touches nothing it lacks.
        fake::post(WM_ACTIVATEAPP, 1, 0);
        // Calls before this index belong to the open. The check for a display that did not open
        // looks only at the frames' calls.
        const std::size_t before_frames = fake::calls().size();
        // Each frame uses its own seed, so a frame shown twice or left stale would not match the
        // next expected bytes.
        for (std::uint32_t frame = 0; frame < 3; ++frame) {
            const std::vector<Pixel> canvas = pattern(640, 480, frame);
            const int result = display_present(canvas.data());
            if (c.result == 1) {
                EXPECT_EQ(result, 1);
                ASSERT_EQ(fake::shown_frames().size(), frame + 1);
                // Only full-screen cases succeed in the table, so the back surface's pitch is the
                // one that applies to the converted bytes.
                EXPECT_TRUE(fake::shown_frames().back() == converted(display_state.selected_converter, canvas, 640,
                                                                     480, fake::surface_pitch("back")));
            }
        }
        if (c.result == 0) {
            // Zero frames shown, and the frames' calls are limited to the pump, DefWindowProcA and
            // Sleep(1). So a failed display never reaches a surface or the DirectDraw object.
            EXPECT_EQ(fake::shown_frames().size(), 0u);
            for (const std::string& line : fake::calls_from(before_frames))
                EXPECT_TRUE(touches_no_display_object(line)) << line;
        }

        const std::size_t before_close = fake::calls().size();
        display_close();
        // The close is compared without results, because some closes follow failed calls whose
        // results differ from a clean run.
        EXPECT_EQ(calls_only(fake::calls_from(before_close)), c.close_calls);
    }
}

// After 32 bits are refused, the converter follows the 24-bit format that GetPixelFormat reports,
// not the depth first asked for.
TEST_F(DisplayDevice, FullScreenConverterFollowsTheReportedFormat)
{
    fake::fail("ddraw->SetDisplayMode(640, 480, 32)");
    fake::set_pixel_format(RGB888_24);
    ASSERT_EQ(open(0), 1);
    EXPECT_EQ(display_state.selected_converter, request_converter(24, 0xFF0000, 0xFF00, 0xFF));
}

// The converter is chosen for the whole frame: a canvas too large for the cache
// gets the format's streaming variant, whose bytes the present still shows.
TEST_F(DisplayDevice, ConverterFollowsTheFrameSize)
{
    // The two sizes give pixel counts of 307200 and 8847360. request_frame_converter receives the
    // count as a 64-bit product.
    for (const auto& [width, height] : {std::pair(640, 480), std::pair(4096, 2160)}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        SetUp();
        ASSERT_EQ(open(1, width, height), 1);
        EXPECT_EQ(display_state.selected_converter,
                  request_frame_converter(32, 0xFF0000, 0xFF00, 0xFF, std::uint64_t(width) * std::uint64_t(height)));
        // Closes between the two sizes, so the second open starts from released resources as well
        // as reset state.
        display_close();
    }
}

// The full-screen close is compared with results. The windowed one is compared without them,
// against the same list the failure table uses.
TEST_F(DisplayDevice, CloseGivesBackEverythingInOrder)
{
    open_cleanly(0);
    display_close();
    EXPECT_EQ(since_open(), CLOSE_FULL_SCREEN);

    SetUp();
    open_cleanly(1);
    display_close();
    EXPECT_EQ(calls_only(since_open()), CLOSE_WITH_OFFSCREEN);
}

// The window procedure: one row per message, with the calls it makes and its answer.
constexpr LRESULT ENDS_RUN = -1;
// Rows that expect this value are the ones the procedure hands to DefWindowProcA. Their call lists
// show that call with the message's arguments.
constexpr LRESULT DEFAULT = 7;  // what the fake's DefWindowProcA answers

// One row per message: the mode opened, the message and its wParam, the expected return, and the
// calls the procedure makes after a clean open.
struct ProcCase {
    const char* what;
    int windowed;
    UINT message;
    WPARAM wParam;
    LRESULT result;
    Lines calls;
};

// A full-screen close request or Escape runs the whole close and then ExitProcess(0). The fake
// raises ExitProcess as fake::Exit, which the test catches.
const Lines CLOSE_AND_EXIT = joined({CLOSE_FULL_SCREEN, Lines{"ExitProcess(0)"}});

// A zoom reads the screen size and centres the scaled window with SetWindowPos flag 0x4. For 2 × 2
// the size is 1296 × 1014, x is (1024 − 1296) >> 1 = −136, and y is (768 − 1014) >> 1 = −123.
Lines zoom_calls(int x, int y, int width, int height)
{
    const std::string place = std::to_string(x) + ", " + std::to_string(y);
    const std::string size = std::to_string(width) + ", " + std::to_string(height);
    return {"GetSystemMetrics(0) = 1024", "GetSystemMetrics(1) = 768",
            "SetWindowPos(window, null, " + place + ", " + size + ", 0x4) = 1"};
}

// In these rows the zoom factor is the id minus 0x400. 0x403 gives 1944 × 1521 and y = −753 >> 1 =
// −377. 0x400 gives a zero size centred at (512, 384). 0x410 goes to the default. Escape is
// recognised by the low byte of wParam alone: 0x31B & 0xFF = 0x1B. The windowed paint blit targets
// {192, 153, 832, 633}, the client origin plus 640 × 480.
const ProcCase PROC_CASES[] = {
    {"full screen: close request", 0, WM_CLOSE, 0, ENDS_RUN, CLOSE_AND_EXIT},
    {"full screen: Escape", 0, WM_KEYDOWN, VK_ESCAPE, ENDS_RUN, CLOSE_AND_EXIT},
    {"full screen: Escape, only the low byte counts", 0, WM_KEYDOWN, 0x31B, ENDS_RUN, CLOSE_AND_EXIT},
    {"full screen: another key", 0, WM_KEYDOWN, 'A', 0, {}},
    {"full screen: activation", 0, WM_ACTIVATEAPP, 1, 0, {}},
    {"full screen: cursor hidden", 0, WM_SETCURSOR, 0, 0, {"SetCursor(null) = null"}},
    {"full screen: paint is the default's", 0, WM_PAINT, 0, DEFAULT, {"DefWindowProcA(window, 0xf, 0x0, 0x0) = 7"}},
    {"full screen: no zoom", 0, WM_SYSCOMMAND, 0x402, DEFAULT, {"DefWindowProcA(window, 0x112, 0x402, 0x0) = 7"}},
    {"windowed: close request ignored", 1, WM_CLOSE, 0, 0, {}},
    {"windowed: Escape left to the frame loop", 1, WM_KEYDOWN, VK_ESCAPE, 0, {}},
    {"windowed: paint blits, then the default", 1, WM_PAINT, 0, DEFAULT,
     {"ClientToScreen(window, {0, 0}) = 1 {192, 153}", "GetClientRect(window, out) = 1 {0, 0, 640, 480}",
      "primary->Blt({192, 153, 832, 633}, offscreen, {0, 0, 640, 480}, 0x1000000, null) = DD_OK",
      "DefWindowProcA(window, 0xf, 0x0, 0x0) = 7"}},
    {"windowed: zoom 1 x 1", 1, WM_SYSCOMMAND, 0x401, 0, zoom_calls(188, 130, 648, 507)},
    {"windowed: zoom 2 x 2", 1, WM_SYSCOMMAND, 0x402, 0, zoom_calls(-136, -123, 1296, 1014)},
    {"windowed: zoom 4 x 4", 1, WM_SYSCOMMAND, 0x404, 0, zoom_calls(-784, -630, 2592, 2028)},
    {"windowed: id 0x403 zooms 3 x 3, rounding down", 1, WM_SYSCOMMAND, 0x403, 0, zoom_calls(-460, -377, 1944, 1521)},
    {"windowed: id 0x400 asks for nothing", 1, WM_SYSCOMMAND, 0x400, 0, zoom_calls(512, 384, 0, 0)},
    {"windowed: id 0x410 is no zoom", 1, WM_SYSCOMMAND, 0x410, DEFAULT,
     {"DefWindowProcA(window, 0x112, 0x410, 0x0) = 7"}},
    {"windowed: activation is the default's", 1, WM_ACTIVATEAPP, 1, DEFAULT,
     {"DefWindowProcA(window, 0x1c, 0x1, 0x0) = 7"}},
    {"windowed: cursor is the default's", 1, WM_SETCURSOR, 0, DEFAULT, {"DefWindowProcA(window, 0x20, 0x0, 0x0) = 7"}},
};

TEST_F(DisplayDevice, WindowProcedureAnswersEachMessageByMode)
{
    for (const ProcCase& c : PROC_CASES) {
        SCOPED_TRACE(c.what);
        SetUp();
        open_cleanly(c.windowed);
        // Starts as ENDS_RUN. When the procedure exits through fake::Exit, no value is returned
        // and the row's expected ENDS_RUN still matches.
        LRESULT result = ENDS_RUN;
        try {
            result = display_window_proc(display_state.window, c.message, c.wParam, 0);
        } catch (const fake::Exit& exit) {
            // The procedure ends with exit code 0. Reaching this catch is allowed only on rows
            // that expect the run to end.
            EXPECT_EQ(exit.code, 0u);
            EXPECT_EQ(c.result, ENDS_RUN) << "ended the process";
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(since_open(), c.calls);
        // Only the full-screen procedure records activation. The windowed one leaves app_active at
        // its reset value of 0 and passes the message to DefWindowProcA.
        if (c.message == WM_ACTIVATEAPP) {
            EXPECT_EQ(display_state.app_active, c.windowed ? 0 : 1);
        }
    }
}

// display_state is reset, so the first call has no primary and a null window, and its result alone
// is checked. The second half fails the offscreen surface; the paint then makes only the
// DefWindowProcA call.
TEST_F(DisplayDevice, WindowedPaintWithoutSurfacesOnlyDefaults)
{
    // Before the open has made the primary, or after it failed to.
    display_state.windowed = 1;
    EXPECT_EQ(display_window_proc(nullptr, WM_PAINT, 0, 0), DEFAULT);
    fake::fail("ddraw->CreateSurface({flags 0x7");
    EXPECT_EQ(open(1), 0);
    const std::size_t before = fake::calls().size();
    EXPECT_EQ(display_window_proc(display_state.window, WM_PAINT, 0, 0), DEFAULT);
    EXPECT_EQ(fake::calls_from(before), Lines{"DefWindowProcA(window, 0xf, 0x0, 0x0) = 7"});
}

// With nothing queued, the pump makes one PeekMessageA call, which returns 0, and goes on.
const Lines PUMP_EMPTY = {"PeekMessageA(out, window, 0, 0, 1) = 0"};

// SetUp leaves app_active at 0, so the first full-screen present only pumps and sleeps 1 but still
// returns 1. The posted activation is dispatched during the next pump, before the drawing steps:
// restore, lock, unlock, flip and Sleep(0).
TEST_F(DisplayDevice, FullScreenDrawsOnlyWhileActive)
{
    open_cleanly(0);
    const std::vector<Pixel> canvas = pattern(640, 480);

    EXPECT_EQ(display_present(canvas.data()), 1);
    EXPECT_EQ(since_open(), joined({PUMP_EMPTY, Lines{"Sleep(1)"}}));

    fake::post(WM_ACTIVATEAPP, 1, 0);
    marker = fake::calls().size();
    EXPECT_EQ(display_present(canvas.data()), 1);
    EXPECT_EQ(since_open(), (Lines{
                                "PeekMessageA(out, window, 0, 0, 1) = 1 {window, 0x1c, 0x1, 0x0}",
                                "TranslateMessage({window, 0x1c, 0x1, 0x0}) = 0",
                                "DispatchMessageA({window, 0x1c, 0x1, 0x0}) = 0",
                                "PeekMessageA(out, window, 0, 0, 1) = 0",
                                "primary->Restore() = DD_OK",
                                "back->Lock(null, {size ok}, 0x1, null) = DD_OK",
                                "back->Unlock(locked bytes) = DD_OK",
                                "primary->Flip(null, 0x1) = DD_OK",
                                "Sleep(0)",
                            }));
    ASSERT_EQ(fake::shown_frames().size(), 1u);
    // With no row padding, the back pitch is 640 × 4 bytes, so the shown frame is the XRGB
    // conversion of the canvas row after row.
    EXPECT_TRUE(fake::shown_frames()[0] == converted(convert_xrgb8888, canvas, 640, 480, 640 * 4));

    // A deactivation brings the present back to Sleep(1) with no new frame, yet it still returns
    // 1.
    fake::post(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(display_present(canvas.data()), 1);
    EXPECT_EQ(fake::calls().back(), "Sleep(1)");
    EXPECT_EQ(fake::shown_frames().size(), 1u);
}

// 37 RGB565 pixels make 74 bytes, plus 22 bytes of padding, for a pitch of 96. The whole surface
// is compared, so the padding must still hold the 0xEE fill after the present.
TEST_F(DisplayDevice, RowsGoToThePitchAndLeaveTheGapAlone)
{
    fake::set_pixel_format(fake::RGB565);
    fake::set_row_padding(22);
    open_cleanly(0, 37, 5);  // odd sizes, so a row's end falls mid block
    // The state is set directly rather than through a posted activation, so the pump finds no
    // message.
    display_state.app_active = 1;
    const std::vector<Pixel> canvas = pattern(37, 5);
    EXPECT_EQ(display_present(canvas.data()), 1);
    ASSERT_EQ(fake::surface_pitch("back"), 37 * 2 + 22);
    EXPECT_TRUE(fake::surface_bytes("back") == converted(convert_rgb565, canvas, 37, 5, 37 * 2 + 22));
}

// When the lock fails, the present returns 0 and stops. There is no Unlock, no Flip and no Sleep,
// and no frame is shown.
TEST_F(DisplayDevice, LockFailureDropsTheFrame)
{
    open_cleanly(0);
    display_state.app_active = 1;
    fake::fail("back->Lock");
    const std::vector<Pixel> canvas = pattern(640, 480);
    EXPECT_EQ(display_present(canvas.data()), 0);
    EXPECT_EQ(calls_only(since_open()), (Lines{"PeekMessageA(out, window, 0, 0, 1)", "primary->Restore()",
                                               "back->Lock(null, {size ok}, 0x1, null)"}));
}

// Frames around a lost screen: another application takes it (the surfaces lose
// their memory and cannot be restored while it holds it) and gives it back, with
// or without a change of activation. Each frame presents its own canvas.
enum class Outcome { drawn, lost, inactive };
// Screen::taken makes surface restores fail until the screen is given back, as the lost rows'
// calls show.
enum class Screen { kept, taken, given_back };
// A value apart from the 0 and 1 that activation wParams take, meaning that no message is posted
// before the frame.
constexpr WPARAM NO_MESSAGE = 2;

// One frame's setup, what happens to the screen before it, and the outcome its present must show.
struct TimelineFrame {
    WPARAM activation;  // wParam of a WM_ACTIVATEAPP posted before the frame, or NO_MESSAGE
    Screen screen;      // what happens to the screen before the frame
    Outcome outcome;
};

struct Timeline {
    const char* what;
    int windowed;
    std::vector<TimelineFrame> frames;
};

// In the third timeline the activation comes while the screen is still taken. The frame becomes
// lost, not drawn, because Restore fails. Windowed frames never count as inactive: they draw or
// are lost whatever the activation.
const Timeline TIMELINES[] = {
    {"full screen: lost for three frames, then restored", 0,
     {{1, Screen::kept, Outcome::drawn},
      {NO_MESSAGE, Screen::taken, Outcome::lost},
      {NO_MESSAGE, Screen::kept, Outcome::lost},
      {NO_MESSAGE, Screen::kept, Outcome::lost},
      {NO_MESSAGE, Screen::given_back, Outcome::drawn},
      {NO_MESSAGE, Screen::kept, Outcome::drawn}}},
    {"full screen: switched away and back", 0,
     {{1, Screen::kept, Outcome::drawn},
      {0, Screen::taken, Outcome::inactive},
      {NO_MESSAGE, Screen::kept, Outcome::inactive},
      {NO_MESSAGE, Screen::given_back, Outcome::inactive},  // back, but not yet reported active
      {1, Screen::kept, Outcome::drawn},
      {NO_MESSAGE, Screen::kept, Outcome::drawn}}},
    {"full screen: reported active before the surfaces can be restored", 0,
     {{1, Screen::kept, Outcome::drawn},
      {0, Screen::taken, Outcome::inactive},
      {1, Screen::kept, Outcome::lost},
      {NO_MESSAGE, Screen::given_back, Outcome::drawn}}},
    {"windowed: lost and restored whatever the activation", 1,
     {{NO_MESSAGE, Screen::kept, Outcome::drawn},
      {0, Screen::taken, Outcome::lost},
      {NO_MESSAGE, Screen::kept, Outcome::lost},
      {1, Screen::given_back, Outcome::drawn}}},
};

// A present's calls: the pump with the frame's message, then the outcome's.
Lines frame_calls(int windowed, WPARAM activation, Outcome outcome)
{
    // Builds the transcript from the pump first, then the outcome's calls.
    Lines calls;
    if (activation != NO_MESSAGE) {
        // to_string matches the fake's hex only for single digits, which holds for the 0 and 1
        // used here.
        const std::string message = "{window, 0x1c, 0x" + std::to_string(activation) + ", 0x0}";
        calls.push_back("PeekMessageA(out, window, 0, 0, 1) = 1 " + message);
        calls.push_back("TranslateMessage(" + message + ") = 0");
        // The windowed procedure passes WM_ACTIVATEAPP to DefWindowProcA, so the dispatch returns
        // 7 and logs that call. The full-screen procedure answers 0 itself.
        calls.push_back("DispatchMessageA(" + message + ") = " + (windowed ? "7" : "0"));
        if (windowed)
            calls.push_back("DefWindowProcA(window, 0x1c, 0x" + std::to_string(activation) + ", 0x0) = 7");
    }
    calls.push_back("PeekMessageA(out, window, 0, 0, 1) = 0");

    // Rows follow Outcome's order: drawn, lost, inactive. A lost full-screen frame still tries the
    // lock after a failed Restore and stops when the lock fails.
    const Lines full_screen[] = {
        {"primary->Restore() = DD_OK", "back->Lock(null, {size ok}, 0x1, null) = DD_OK",
         "back->Unlock(locked bytes) = DD_OK", "primary->Flip(null, 0x1) = DD_OK", "Sleep(0)"},
        {"primary->Restore() = DDERR 0x887600e1", "back->Lock(null, {size ok}, 0x1, null) = DDERR 0x887601c2"},
        {"Sleep(1)"},
    };
    // A windowed frame restores both surfaces, then locks the offscreen surface and blits it into
    // the client area. The inactive row is empty because no windowed timeline uses it.
    const Lines windowed_mode[] = {
        {"primary->Restore() = DD_OK", "offscreen->Restore() = DD_OK",
         "offscreen->Lock(null, {size ok}, 0x1, null) = DD_OK", "offscreen->Unlock(locked bytes) = DD_OK",
         "ClientToScreen(window, {0, 0}) = 1 {192, 153}", "GetClientRect(window, out) = 1 {0, 0, 640, 480}",
         "primary->Blt({192, 153, 832, 633}, offscreen, {0, 0, 640, 480}, 0x1000000, null) = DD_OK", "Sleep(0)"},
        {"primary->Restore() = DDERR 0x887600e1", "offscreen->Restore() = DDERR 0x887600e1",
         "offscreen->Lock(null, {size ok}, 0x1, null) = DDERR 0x887601c2"},
        {},
    };
    // The enum's value picks the row, so reordering Outcome would change which calls are expected.
    const Lines& rest = (windowed ? windowed_mode : full_screen)[int(outcome)];
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}

TEST_F(DisplayDevice, LostSurfacesDropFramesUntilRestoredAndInactiveFramesOnlySleep)
{
    for (const Timeline& t : TIMELINES) {
        SCOPED_TRACE(t.what);
        SetUp();
        open_cleanly(t.windowed);
        std::vector<std::vector<std::uint8_t>> expected_shown;
        for (std::size_t f = 0; f < t.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            const TimelineFrame& frame = t.frames[f];
            // The activation is posted and the screen changed before the present, so this frame's
            // pump dispatches the message and its restores see the new screen state.
            if (frame.activation != NO_MESSAGE)
                fake::post(WM_ACTIVATEAPP, frame.activation, 0);
            if (frame.screen == Screen::taken)
                fake::take_screen();
            if (frame.screen == Screen::given_back)
                fake::give_screen_back();

            const std::vector<Pixel> canvas = pattern(640, 480, std::uint32_t(f));
            marker = fake::calls().size();
            // A present returns 0 only for a lost frame. Inactive frames return 1 without drawing.
            EXPECT_EQ(display_present(canvas.data()), frame.outcome == Outcome::lost ? 0 : 1);
            EXPECT_EQ(since_open(), frame_calls(t.windowed, frame.activation, frame.outcome));
            // Only drawn frames add expected bytes. The final comparison then shows that lost and
            // inactive frames put nothing on screen.
            if (frame.outcome == Outcome::drawn)
                expected_shown.push_back(converted(convert_xrgb8888, canvas, 640, 480, 640 * 4));
        }
        // Only drawn frames reach the screen, each with its own canvas in full,
        // not what the loss left in the restored memory.
        ASSERT_EQ(fake::shown_frames().size(), expected_shown.size());
        for (std::size_t i = 0; i < expected_shown.size(); ++i)
            EXPECT_TRUE(fake::shown_frames()[i] == expected_shown[i]) << "shown frame " << i;
    }
}

// A height of 0 still locks, unlocks and flips, and converts no row. A one-pixel buffer is passed
// because a null frame is refused.
TEST_F(DisplayDevice, HeightZeroLocksAndFlipsWithoutConverting)
{
    open_cleanly(0, 640, 0);
    display_state.app_active = 1;
    const Pixel none = 0;
    EXPECT_EQ(display_present(&none), 1);
    EXPECT_EQ(calls_only(since_open()),
              (Lines{"PeekMessageA(out, window, 0, 0, 1)", "primary->Restore()",
                     "back->Lock(null, {size ok}, 0x1, null)", "back->Unlock(locked bytes)", "primary->Flip(null, 0x1)",
                     "Sleep(0)"}));
}

// The null check comes after the pump. Even an active display makes only the PeekMessageA call,
// returns 0 and shows nothing.
TEST_F(DisplayDevice, NullFrameIsRefusedAfterThePumpInBothModes)
{
    for (const int windowed : {0, 1}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        SetUp();
        open_cleanly(windowed);
        display_state.app_active = 1;
        EXPECT_EQ(display_present(nullptr), 0);
        EXPECT_EQ(calls_only(since_open()), (Lines{"PeekMessageA(out, window, 0, 0, 1)"}));
        EXPECT_EQ(fake::shown_frames().size(), 0u);
    }
}

// app_active stays 0 after SetUp, yet the windowed present still draws and blits.
TEST_F(DisplayDevice, WindowedPresentBlitsIntoTheClientAreaWhateverTheActivation)
{
    open_cleanly(1);
    const std::vector<Pixel> canvas = pattern(640, 480);
    EXPECT_EQ(display_present(canvas.data()), 1);
    EXPECT_EQ(since_open(), (Lines{
                                "PeekMessageA(out, window, 0, 0, 1) = 0",
                                "primary->Restore() = DD_OK",
                                "offscreen->Restore() = DD_OK",
                                "offscreen->Lock(null, {size ok}, 0x1, null) = DD_OK",
                                "offscreen->Unlock(locked bytes) = DD_OK",
                                "ClientToScreen(window, {0, 0}) = 1 {192, 153}",
                                "GetClientRect(window, out) = 1 {0, 0, 640, 480}",
                                "primary->Blt({192, 153, 832, 633}, offscreen, {0, 0, 640, 480}, 0x1000000, null)"
                                " = DD_OK",
                                "Sleep(0)",
                            }));
    ASSERT_EQ(fake::shown_frames().size(), 1u);
    EXPECT_TRUE(fake::shown_frames()[0] == converted(convert_xrgb8888, canvas, 640, 480, 640 * 4));

    // After a zoom the blit covers the grown client area.
    display_window_proc(display_state.window, WM_SYSCOMMAND, 0x402, 0);
    marker = fake::calls().size();
    display_present(canvas.data());
    EXPECT_EQ(since_open()[7],
              "primary->Blt({-132, -100, 1156, 887}, offscreen, {0, 0, 640, 480}, 0x1000000, null) = DD_OK");
}

// An inactive full-screen present without a display still sleeps and returns 1. Windowed, or
// active without its surfaces, it returns 0 right after the pump. PeekMessageA gets a null window
// when no window was created.
TEST_F(DisplayDevice, PresentOnADisplayThatDidNotOpenTouchesNothing)
{
    const struct {
        const char* what;
        int windowed;
        const char* failing;
        int active;
        int result;
        Lines calls;
    } cases[] = {
        {"no library, inactive full screen", 0, "LoadLibraryA", 0, 1, {"PeekMessageA(out, null, 0, 0, 1)", "Sleep(1)"}},
        {"no library, windowed", 1, "LoadLibraryA", 0, 0, {"PeekMessageA(out, null, 0, 0, 1)"}},
        {"no back buffer, active full screen", 0, "primary->GetAttachedSurface", 1, 0,
         {"PeekMessageA(out, window, 0, 0, 1)"}},
        {"no offscreen surface, windowed", 1, "ddraw->CreateSurface({flags 0x7", 0, 0,
         {"PeekMessageA(out, window, 0, 0, 1)"}},
        {"no converter, active full screen", 0, "primary->GetPixelFormat", 1, 0,
         {"PeekMessageA(out, window, 0, 0, 1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake::fail(c.failing);
        EXPECT_EQ(open(c.windowed), 0);
        // Set after the failed open so the present's activation does not depend on a posted
        // message.
        display_state.app_active = c.active;
        const std::size_t before = fake::calls().size();
        const std::vector<Pixel> canvas = pattern(640, 480);
        EXPECT_EQ(display_present(canvas.data()), c.result);
        EXPECT_EQ(calls_only(fake::calls_from(before)), c.calls);
    }
}

// The activation and the Escape are both queued. The pump dispatches the activation and then the
// Escape, and the Escape's dispatch runs the whole close and ExitProcess.
TEST_F(DisplayDevice, FullScreenEscapeDuringThePumpClosesAndEnds)
{
    open_cleanly(0);
    fake::post(WM_ACTIVATEAPP, 1, 0);
    fake::post(WM_KEYDOWN, VK_ESCAPE, 0x10001);
    const std::vector<Pixel> canvas = pattern(640, 480);
    try {
        display_present(canvas.data());
        ADD_FAILURE() << "present returned";
    } catch (const fake::Exit& exit) {
        EXPECT_EQ(exit.code, 0u);
    }
    const Lines calls = since_open();
    // The first six calls are the two pump rounds: PeekMessageA, TranslateMessage and
    // DispatchMessageA, twice. Index 5 is the Escape's dispatch, which has no result because it
    // never returned.
    ASSERT_EQ(calls.size(), 6u + CLOSE_AND_EXIT.size());
    EXPECT_EQ(calls[5], "DispatchMessageA({window, 0x100, 0x1b, 0x10001})");  // never returned
    EXPECT_EQ(Lines(calls.begin() + 6, calls.end()), CLOSE_AND_EXIT);
    EXPECT_EQ(fake::shown_frames().size(), 0u);
}

}  // namespace

// The pointer in canvas pixels. Windowed (the fake's client origin at open is
// (192, 153)), the canvas is stretched over the whole client area, frame included
// in the zoom's size: 1288 x 987 at 2 x 2, 2584 x 2001 at 4 x 4. Full screen, the
// window covers a screen that keeps its size, and the canvas fills it with its
// aspect kept between black bands.
TEST_F(DisplayDevice, PointerMapsThroughTheZoomAndFullScreenScaling)
{
    // Each row gives the screen, an optional zoom id, the cursor, whether another window covers
    // it, and the expected return and coordinates.
    const struct {
        const char* what;
        int windowed;
        WPARAM zoom;  // 0: none
        int screen_width, screen_height;
        int cursor_x, cursor_y;
        bool covered;
        int over, x, y;
    } cases[] = {
        {"1 x 1: top-left pixel", 1, 0, 1024, 768, 192, 153, false, 1, 0, 0},
        {"1 x 1: bottom-right pixel", 1, 0, 1024, 768, 831, 632, false, 1, 639, 479},
        {"1 x 1: right of the client area", 1, 0, 1024, 768, 832, 632, false, 0, -1, -1},
        {"1 x 1: on the title bar", 1, 0, 1024, 768, 400, 140, false, 0, -1, -1},
        {"1 x 1: another window in front", 1, 0, 1024, 768, 300, 300, true, 0, -1, -1},
        {"2 x 2: the screen's corner", 1, 0x402, 1024, 768, 0, 0, false, 1, 65, 48},
        {"2 x 2: the client's last pixel", 1, 0x402, 1024, 768, 1155, 886, false, 1, 639, 479},
        {"4 x 4: the screen's corner", 1, 0x404, 1024, 768, 0, 0, false, 1, 193, 145},
        {"full screen 1280 x 1024: the band above", 0, 0, 1280, 1024, 0, 31, false, 0, -1, -1},
        {"full screen 1280 x 1024: first row under it", 0, 0, 1280, 1024, 0, 32, false, 1, 0, 0},
        {"full screen 1280 x 1024: last pixel", 0, 0, 1280, 1024, 1279, 991, false, 1, 639, 479},
        {"full screen 1280 x 1024: the band below", 0, 0, 1280, 1024, 1279, 992, false, 0, -1, -1},
        {"full screen 1280 x 1024: middle", 0, 0, 1280, 1024, 641, 500, false, 1, 320, 234},
        {"full screen 1024 x 768: 1.6 x, no band", 0, 0, 1024, 768, 1023, 767, false, 1, 639, 479},
        {"full screen 1920 x 1080: the band at the left", 0, 0, 1920, 1080, 239, 500, false, 0, -1, -1},
        {"full screen 1920 x 1080: first column after it", 0, 0, 1920, 1080, 240, 0, false, 1, 0, 0},
        {"full screen 1920 x 1080: last pixel", 0, 0, 1920, 1080, 1679, 1079, false, 1, 639, 479},
    };
    // The expected values work out as offset from the picture's origin × 640 or 480 ÷ the
    // picture's size, rounded down. At 2 × 2, the corner (0, 0) is 132 × 640 ÷ 1288 = 65 and 100 ×
    // 480 ÷ 987 = 48. At 1280 × 1024 the picture is 1280 × 960 with 32-row bands, so (641, 500)
    // maps to (320, 234). At 1920 × 1080 it is 1440 wide with 240-column bands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake::set_screen(c.screen_width, c.screen_height);
        open_cleanly(c.windowed);
        if (c.zoom)
            display_window_proc(display_state.window, WM_SYSCOMMAND, c.zoom, 0);
        fake::set_cursor(c.cursor_x, c.cursor_y);
        fake::cover_window(c.covered);
        // Set to 7 first, so the check shows the outputs are overwritten. After a fresh SetUp with
        // no earlier place over the picture, a miss writes −1, −1.
        int x = 7, y = 7;
        EXPECT_EQ(display_pointer(&x, &y), c.over);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// With no display the pointer makes no platform call and reports −1, −1. Once over the picture, a
// later miss leaves the last place in x and y.
TEST_F(DisplayDevice, PointerKeepsItsLastPlaceOverThePictureAndTakesNullArguments)
{
    int x = 7, y = 7;
    EXPECT_EQ(display_pointer(&x, &y), 0) << "no display";
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(fake::calls(), Lines{}) << "no window to ask about";

    open_cleanly(1);
    // The cursor sits 10 and 20 pixels inside the client origin (192, 153). The query asks
    // GetCursorPos, WindowFromPoint, ScreenToClient and GetClientRect in that order.
    fake::set_cursor(192 + 10, 153 + 20);
    EXPECT_EQ(display_pointer(&x, &y), 1);
    EXPECT_EQ(since_open(), (Lines{"GetCursorPos(out) = 1 {202, 173}", "WindowFromPoint({202, 173}) = window",
                                   "ScreenToClient(window, {202, 173}) = 1 {10, 20}",
                                   "GetClientRect(window, out) = 1 {0, 0, 640, 480}"}));

    fake::set_cursor(5, 5);  // outside the window: the last place stays
    x = y = 7;
    EXPECT_EQ(display_pointer(&x, &y), 0);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    fake::set_cursor(192 + 30, 153 + 40);  // either argument may be null
    // Null arguments are skipped, and the return still reports whether the pointer is over the
    // picture.
    EXPECT_EQ(display_pointer(nullptr, nullptr), 1);
    x = y = 7;
    EXPECT_EQ(display_pointer(&x, nullptr), 1);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(display_pointer(nullptr, &y), 1);
    EXPECT_EQ(y, 40);

    // After the close no window is found, so the call returns 0 and keeps the last stored place.
    display_close();  // the window is gone: nothing is over the picture
    EXPECT_EQ(display_pointer(&x, &y), 0);
    EXPECT_EQ(x, 30);
}

TEST_F(DisplayDevice, WheelCountsWholeNotchesAndKeepsTheRest)
{
    // Packs the signed delta into the high word of wParam as a 16-bit value, with 0x0001 in the
    // low word.
    const auto wheel = [](int delta) { return WPARAM(std::uint16_t(std::int16_t(delta))) << 16 | 0x0001; };
    for (const int windowed : {0, 1}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        SetUp();
        open_cleanly(windowed);
        // Before any wheel message, no notches are pending.
        EXPECT_EQ(display_wheel(), 0);
        const struct {
            std::vector<int> deltas;
            int notches;
        } steps[] = {
            {{WHEEL_DELTA}, 1},
            {{-3 * WHEEL_DELTA}, -3},
            {{60}, 0},            // half a notch waits
            {{60, 240}, 3},       // and completes the next
            {{-30, -30}, 0},
            {{-60, 120, 120}, 1},  // 120 with the -60 left over
        };
        for (const auto& step : steps) {
            for (const int delta : step.deltas)
                EXPECT_EQ(display_window_proc(display_state.window, WM_MOUSEWHEEL, wheel(delta), 0), 0);
            EXPECT_EQ(display_wheel(), step.notches);
        }
        // WM_MOUSEWHEEL returns 0 in both modes and makes no platform call, not even
        // DefWindowProcA.
        EXPECT_EQ(since_open(), Lines{}) << "no default processing";
    }
}
