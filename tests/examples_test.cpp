// The example programs on a real X server (an Xvfb started here), with the clock
// fixed so that the frame on the screen is known: every pixel against the
// operations' formulas, the zoom keys, Escape, and the refusals of a bad command
// line or file; the paint program driven by real pointer, wheel and key events;
// and what a program on the package carries. The programs are the ones built
// against the installed package: MORVAIN_SLIDESHOW, MORVAIN_SPRITES and
// MORVAIN_PAINT name them (the examples' ctest sets them).
#include <elf.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display/pixels_variants.h"
#include "image/jpeg.h"
#include "image/slots.h"
#include "support/xserver.h"
#include "tests/support/test_files.h"

namespace {

// The canvas the examples draw: 640 x 480.
constexpr int W = 640;
constexpr int H = 480;
using Canvas = std::vector<Pixel>;

struct Server {
    XServer x;
    Server(int width, int height) : x(xvfb_start(width, height, 24)) {}
    ~Server() { xvfb_stop(x); }
};

struct Program {
    Process p;
    ~Program() { process_kill(p); }
};

// The clock steps 40 ms a frame up to stop_ms and stays there, so the screen settles on that frame.
std::vector<std::string> at_time(int stop_ms, std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {"env", "MORVAIN_CLOCK_STEP=40", "MORVAIN_CLOCK_STOP=" + std::to_string(stop_ms)});
    return argv;
}

// Where the screen, from (left, top), differs from the canvas; empty when it does not.
std::string mismatch(const Screenshot& shot, const Canvas& canvas, int left, int top)
{
    if (shot.width < left + W || shot.height < top + H)
        return "no screenshot";
    int wrong = 0;
    std::string first;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t want = canvas[std::size_t(y * W + x)] & 0xFFFFFF;
            const std::uint32_t got = shot.at(left + x, top + y) & 0xFFFFFF;
            if (got != want && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): screen 0x%06X, formula 0x%06X", x, y, got, want);
                first = text;
            }
        }
    return wrong ? std::to_string(wrong) + " pixels differ, the first at " + first : "";
}

// Takes screenshots until check finds nothing wrong; its last complaint otherwise.
std::string screen_settles(const std::string& display, const std::function<std::string(const Screenshot&)>& check)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string complaint = "no screenshot";
    do {
        Screenshot shot;
        if (take_screenshot(display, shot) && (complaint = check(shot)).empty())
            return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return complaint;
}

// A JPEG of 16 x 16 blocks of unrelated flat colours, which decode exactly.
void write_blocks(const std::string& path, int width, int height, std::uint32_t seed)
{
    std::vector<std::uint8_t> rgb(std::size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t h = (std::uint32_t(x / 16) * 0x9E3779B1u ^ std::uint32_t(y / 16) * 0x85EBCA77u) + seed;
            const std::uint32_t mixed = (h ^ h >> 15) * 0x2C1B3C6Du;
            for (int c = 0; c < 3; ++c)
                rgb[std::size_t((y * width + x) * 3 + c)] = std::uint8_t(mixed >> (8 * c));
        }
    write_jpeg(path, width, height, 3, rgb);
}

// The picture as the programs see it: through the framework's loader.
ImageSlot decoded(const std::string& path, int slot)
{
    slot_load_jpeg(path.c_str(), slot);
    return image_slots[std::size_t(slot)];
}

// Escape ends the program with status 0 and nothing on stderr.
void expect_escape_ends(Program& run, const std::string& display)
{
    EXPECT_EQ(run_command({"xdotool", "key", "Escape"}, display), 0);
    EXPECT_EQ(process_wait(run.p, 5000), 0);
    EXPECT_EQ(process_stderr(run.p), "");
}

// A run that must end by itself with status 1 and exactly its one line on stderr.
struct Refusal {
    std::vector<std::string> argv;
    std::string line;
};

void expect_refusals(const std::vector<Refusal>& cases, const std::string& display, const std::string& cwd)
{
    for (const Refusal& c : cases) {
        Program run{process_start(c.argv, display, cwd)};
        EXPECT_EQ(process_wait(run.p, 10000), 1) << c.line;
        EXPECT_EQ(process_stderr(run.p), c.line + "\n");
    }
}

class ExampleFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = make_temp_dir();
        write_blocks(folder + "/a.jpg", 320, 256, 1);  // inside the canvas, centred at (160, 112)
        write_blocks(folder + "/b.jpg", 672, 416, 2);  // wider: clipped left and right
        write_blocks(folder + "/tile.jpg", 96, 80, 3);
        write_file(folder + "/not.jpg", std::vector<std::uint8_t>{'n', 'o', 't', '\n'});
    }
    static void TearDownTestSuite() { remove_tree(folder); }

    void find_program(const char* variable)
    {
        const char* path = std::getenv(variable);
        if (!path || !*path)
            GTEST_SKIP() << variable << " names no program";
        example = path;
    }

    static inline std::string folder;
    std::string example;
};
// What a program on the framework carries: the framework alone, none of the demo's
// scene (its tables are some 35 MB of static memory), so that its static data stays
// small. Read from the program's ELF file: the .bss section's size and the symbol
// table's names.
struct ElfFootprint {
    std::uint64_t bss = 0;
    std::vector<std::string> symbols;
};

// An empty string, or why the file could not be read as a 64-bit ELF file with symbols.
std::string read_elf_footprint(const std::string& path, ElfFootprint& out)
{
    const std::vector<std::uint8_t> file = read_file(path);
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file[EI_CLASS] != ELFCLASS64)
        return path + " is not a 64-bit ELF file";
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    const auto section = [&](int i) {
        Elf64_Shdr s{};
        const std::size_t at = header.e_shoff + std::size_t(i) * header.e_shentsize;
        if (at + sizeof s <= file.size())
            std::memcpy(&s, file.data() + at, sizeof s);
        return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    bool symbols = false;
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr s = section(i);
        if (names.sh_offset + s.sh_name >= file.size())
            return path + ": a section name lies outside the file";
        const char* name = reinterpret_cast<const char*>(file.data() + names.sh_offset + s.sh_name);
        if (s.sh_type == SHT_NOBITS && std::strcmp(name, ".bss") == 0)
            out.bss = s.sh_size;
        if (s.sh_type != SHT_SYMTAB || s.sh_offset + s.sh_size > file.size())
            continue;
        const Elf64_Shdr strings = section(int(s.sh_link));
        for (std::size_t at = s.sh_offset; at + sizeof(Elf64_Sym) <= s.sh_offset + s.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, file.data() + at, sizeof symbol);
            if (strings.sh_offset + symbol.st_name < file.size())
                out.symbols.emplace_back(reinterpret_cast<const char*>(file.data() + strings.sh_offset + symbol.st_name));
        }
        symbols = true;
    }
    return symbols ? "" : path + " has no symbol table (stripped?)";
}

TEST(Footprint, AProgramOnThePackageCarriesNoSceneAndLittleStaticMemory)
{
    int checked = 0;
    for (const char* variable : {"MORVAIN_SLIDESHOW", "MORVAIN_SPRITES", "MORVAIN_PAINT"}) {
        const char* path = std::getenv(variable);
        if (!path || !*path)
            continue;
        SCOPED_TRACE(path);
        ElfFootprint footprint;
        const std::string problem = read_elf_footprint(path, footprint);
        ASSERT_EQ(problem, "");
        EXPECT_LT(footprint.bss, 2000000u) << "bytes of .bss";
        for (const std::string& name : footprint.symbols)
            for (const char* scene : {"scene_", "order_x_asc", "order_z_desc", "model_x", "row_end"})
                EXPECT_EQ(name.find(scene), std::string::npos) << name << ": a symbol of the demo's scene";
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "MORVAIN_SLIDESHOW, MORVAIN_SPRITES and MORVAIN_PAINT name no program";
}

// One suite per program, so that each program's tests can be run alone; a test
// is skipped when its program is not named.
class Slideshow : public ExampleFiles {
protected:
    void SetUp() override { find_program("MORVAIN_SLIDESHOW"); }
};
class Sprites : public ExampleFiles {
protected:
    void SetUp() override { find_program("MORVAIN_SPRITES"); }
};

// The slideshow's show at t, drawn with the scalar formulas: pictures stand 2 s,
// crossfade in 1 s, and fade through black from the last to the first.
Canvas slideshow_at(std::uint32_t t, const std::vector<ImageSlot>& pictures)
{
    Canvas canvas(W * H, 0);
    const auto onto = [&](const ImageSlot& p, auto operation, std::uint32_t value) {
        const int left = (W - p.width) / 2, top = (H - p.height) / 2;
        for (int y = std::max(0, top); y < std::min(H, top + p.height); ++y) {
            const int x0 = std::max(0, left), x1 = std::min(W, left + p.width);
            operation(&canvas[std::size_t(y * W + x0)], p.pixels + (y - top) * p.width + (x0 - left),
                      std::uint32_t(x1 - x0), value);
        }
    };
    const std::uint32_t n = std::uint32_t(pictures.size());
    const std::uint32_t index = t / 3000 % n, phase = t % 3000;
    const ImageSlot& current = pictures[index];
    const ImageSlot& next = pictures[(index + 1) % n];
    if (phase < 2000) {
        onto(current, pixels_copy_scalar, 0);
    } else if (index + 1 < n) {
        onto(current, pixels_copy_scalar, 0);
        onto(next, pixels_blend_scaled_scalar, (phase - 2000) * 256 / 1000);
    } else if (phase - 2000 < 500) {
        onto(current, pixels_blend_dimmed_scalar, (phase - 2000) * 255 / 500 * 0x01010101u);
    } else {
        onto(next, pixels_blend_dimmed_scalar, (3000 - phase) * 255 / 500 * 0x01010101u);
    }
    return canvas;
}

TEST_F(Slideshow, CrossfadesAndFadesThroughBlackZoomsAndEndsOnEscape)
{
    const std::vector<ImageSlot> pictures = {decoded(folder + "/a.jpg", 1), decoded(folder + "/b.jpg", 2)};

    const struct {
        int t;
        const char* what;
        bool zoom;
    } cases[] = {
        {2500, "halfway through the crossfade from a to b", true},
        {5250, "b half dimmed out on the way back to a", false},
        {5900, "a dimmed in from black", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Canvas want = slideshow_at(std::uint32_t(c.t), pictures);
        Server server(1024, 768);
        ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
        Program show{process_start(at_time(c.t, {example, "a.jpg", "b.jpg"}), server.x.display, folder)};
        // A centred window of the canvas's size: the window manager's frame is outside.
        const auto shown = [&](const Screenshot& s) { return mismatch(s, want, 192, 144); };
        EXPECT_EQ(screen_settles(server.x.display, shown), "");

        if (c.zoom) {
            // Alt+2, "Zoom 2 x 2": 1280 x 960 centred at (-128, -96); the middle of each 16 x 16 block.
            EXPECT_EQ(run_command({"xdotool", "key", "alt+2"}, server.x.display), 0);
            const auto zoomed = [&](const Screenshot& s) -> std::string {
                for (int y = 8; y < H; y += 16)
                    for (int x = 8; x < W; x += 16) {
                        const int sx = -128 + 2 * x, sy = -96 + 2 * y;
                        if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height)
                            continue;
                        if ((s.at(sx, sy) & 0xFFFFFF) != (want[std::size_t(y * W + x)] & 0xFFFFFF))
                            return "canvas (" + std::to_string(x) + ", " + std::to_string(y) + ") not zoomed 2 x 2";
                    }
                return "";
            };
            EXPECT_EQ(screen_settles(server.x.display, zoomed), "");
        }
        expect_escape_ends(show, server.x.display);
    }
}

TEST_F(Slideshow, RefusesABadCommandLineOrFileWithOneLineAndStatus1)
{
    // On a server, as a user would meet them: the display opens before a file is read.
    Server server(W, H);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    expect_refusals({{{example}, "usage: morvain-slideshow PICTURE.jpg... (1 to 255 JPEG files)"},
                     {{example, "--zoom", "a.jpg"},
                      "morvain-slideshow: unknown option \"--zoom\"; usage: morvain-slideshow PICTURE.jpg..."},
                     {{example, "a.jpg", "missing.jpg"},
                      "can't open \"missing.jpg\" for reading: No such file or directory"},
                     {{example, "not.jpg"}, "can't decode \"not.jpg\": Not a JPEG file: starts with 0x6e 0x6f"}},
                    server.x.display, folder);
}

// The sprites example's frame at t, pixel by pixel from the operations' formulas.
constexpr struct {
    std::uint32_t x0, y0, vx, vy;
    Pixel colour;
} BALLS[] = {{40, 30, 170, 110, 0xE04030}, {300, 200, 130, 190, 0x40C060}, {500, 100, 230, 70, 0x3070F0},
             {150, 350, 90, 150, 0xF0C020}};

Pixel blend(Pixel s, Pixel d, std::uint32_t w)
{
    Pixel r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= pixels_blend_channel(s >> shift & 0xFF, d >> shift & 0xFF, w) << shift;
    return r;
}

int ball_distance2(int u, int v)
{
    return (2 * u - 63) * (2 * u - 63) + (2 * v - 63) * (2 * v - 63);
}

Pixel ball_pixel(Pixel colour, int u, int v)
{
    const int d2 = ball_distance2(u, v);
    const std::uint32_t alpha = d2 < 3136 ? 255 : d2 < 4096 ? std::uint32_t(4096 - d2) * 255 / 960 : 0;
    const std::uint32_t light = 255 - std::uint32_t(std::min(d2, 4096)) / 32;
    if (alpha == 0)
        return 0;
    return alpha << 24 | ((colour >> 16 & 0xFF) * light / 255) << 16 | ((colour >> 8 & 0xFF) * light / 255) << 8 |
           (colour & 0xFF) * light / 255;
}

std::uint32_t bounce(std::uint64_t a, std::uint32_t limit)
{
    const std::uint64_t r = a % (2 * limit);
    return std::uint32_t(r < limit ? r : 2 * limit - r);
}

Canvas sprites_at(std::uint32_t t, const ImageSlot& tile)
{
    Canvas canvas(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t u = (std::uint32_t(x) + t / 10) % std::uint32_t(tile.width);
            const std::uint32_t v = (std::uint32_t(y) + t / 20) % std::uint32_t(tile.height);
            const Pixel p = tile.pixels[v * std::uint32_t(tile.width) + u];
            const int dx = x - 320, dy = y - 240;
            const std::uint32_t light = 255 - std::uint32_t(dx * dx + dy * dy) / 1600;
            Pixel lit = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t l = shift == 24 ? 255 : light;
                lit |= ((p >> shift & 0xFF) * l >> 8) << shift;
            }
            canvas[std::size_t(y * W + x)] = lit;
        }
    std::array<int, 4> xs{}, ys{};
    for (int i = 0; i < 4; ++i) {
        xs[i] = int(bounce(BALLS[i].x0 + std::uint64_t(BALLS[i].vx) * t / 1000, 568));
        ys[i] = int(bounce(BALLS[i].y0 + std::uint64_t(BALLS[i].vy) * t / 1000, 408));
    }
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 64; ++u)
                if (ball_distance2(u, v) < 3600) {
                    Pixel& d = canvas[std::size_t((ys[i] + 8 + v) * W + xs[i] + 8 + u)];
                    d = blend(0x60000000, d, 0x60);
                }
    // Balls by pairs of columns: both opaque copied, both clear left, any other blended.
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 64; ++u) {
                const Pixel s = ball_pixel(BALLS[i].colour, u, v);
                const Pixel partner = ball_pixel(BALLS[i].colour, u ^ 1, v);
                Pixel& d = canvas[std::size_t((ys[i] + v) * W + xs[i] + u)];
                if ((s >> 24) == 255 && (partner >> 24) == 255)
                    d = s;
                else if ((s >> 24) != 0 || (partner >> 24) != 0)
                    d = blend(s, d, s >> 24);
            }
    return canvas;
}

TEST_F(Sprites, FillTheScreenAsTheFormulasSayAndEndOnEscape)
{
    const ImageSlot tile = decoded(folder + "/tile.jpg", 3);
    for (const int t : {1234, 7777}) {
        SCOPED_TRACE("at " + std::to_string(t) + " ms");
        const Canvas want = sprites_at(std::uint32_t(t), tile);
        Server server(W, H);
        ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
        Program run{process_start(at_time(t, {example, "tile.jpg"}), server.x.display, folder)};
        EXPECT_EQ(screen_settles(server.x.display, [&](const Screenshot& s) { return mismatch(s, want, 0, 0); }), "");
        expect_escape_ends(run, server.x.display);
    }
}

TEST_F(Sprites, RefuseABadCommandLineOrFileWithOneLineAndStatus1)
{
    Server server(W, H);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    expect_refusals({{{example, "a.jpg", "b.jpg"}, "usage: morvain-sprites [BACKGROUND.jpg]"},
                     {{example, "--fast"}, "usage: morvain-sprites [BACKGROUND.jpg]"},
                     {{example, "missing.jpg"}, "can't open \"missing.jpg\" for reading: No such file or directory"}},
                    server.x.display, folder);
}

TEST_F(Sprites, AWrongClockSettingIsRefusedBeforeAnythingOpens)
{
    // No server to reach: the setting is refused before the display is tried.
    expect_refusals({{{"env", "MORVAIN_CLOCK_STEP=-5", example},
                      "MORVAIN_CLOCK_STEP=\"-5\": not a number of milliseconds from 0 to 86400000"},
                     {{"env", "MORVAIN_CLOCK_STEP=40", "MORVAIN_CLOCK_STOP=1e3", example},
                      "MORVAIN_CLOCK_STOP=\"1e3\": not a number of milliseconds from 0 to 2147483647"},
                     {{"env", "MORVAIN_CLOCK_STOP=100", example},
                      "MORVAIN_CLOCK_STOP is set without MORVAIN_CLOCK_STEP"}},
                    "", folder);
}

// The paint program: a 1024 x 768 picture of paper, seen at (scroll_x, scroll_y)
// through the 640 x 480 canvas, and its brushes: discs of 2 x radius + 1, opaque
// inside radius - 1 and alpha 0x80 out to radius.
constexpr int PICTURE_W = 1024;
constexpr int PICTURE_H = 768;
constexpr Pixel PAPER = 0xFFF4F0E8;
constexpr Pixel INK = 0x203880;

struct PaintModel {
    std::vector<Pixel> picture = std::vector<Pixel>(std::size_t(PICTURE_W * PICTURE_H), PAPER);
    int radius = 6;
    int scroll_x = 0, scroll_y = 0;

    void stamp(Pixel colour, int x, int y)
    {
        const int side = 2 * radius + 1;
        std::vector<Pixel> brush(std::size_t(side * side));
        for (int v = 0; v < side; ++v)
            for (int u = 0; u < side; ++u) {
                const int e = (u - radius) * (u - radius) + (v - radius) * (v - radius);
                const Pixel alpha = e <= (radius - 1) * (radius - 1) ? 0xFF : e <= radius * radius ? 0x80 : 0;
                brush[std::size_t(v * side + u)] = alpha << 24 | (colour & 0xFFFFFF);
            }
        // Clipped to the picture, the runs start where the program's do: the pairs
        // of pixels_blend_sparse count from the run's first Pixel.
        const int left = x - radius, top = y - radius;
        const int x0 = std::max(left, 0), x1 = std::min(left + side, PICTURE_W);
        for (int v = std::max(top, 0); v < std::min(top + side, PICTURE_H) && x0 < x1; ++v)
            pixels_blend_sparse_scalar(&picture[std::size_t(v * PICTURE_W + x0)],
                                       &brush[std::size_t((v - top) * side + x0 - left)], std::uint32_t(x1 - x0), 0);
    }

    // A held button from one frame's place to the next: a stamp every half radius.
    void line(Pixel colour, int x0, int y0, int x1, int y1)
    {
        const int dx = x1 - x0, dy = y1 - y0;
        const int spacing = std::max(1, radius / 2);
        const int stamps = (std::max(std::abs(dx), std::abs(dy)) + spacing - 1) / spacing;
        for (int i = 1; i <= stamps; ++i)
            stamp(colour, x0 + dx * i / stamps, y0 + dy * i / stamps);
    }

    Canvas view() const
    {
        Canvas canvas(W * H);
        for (int y = 0; y < H; ++y)
            std::copy_n(&picture[std::size_t((y + scroll_y) * PICTURE_W + scroll_x)], W, &canvas[std::size_t(y * W)]);
        return canvas;
    }
};

// Where the canvas is on the screen: its top-left pixel and the scale.
struct View {
    int left, top, scale;
};

// One user action through xdotool: a move to a canvas pixel (its middle on the
// screen), a move to a place on the screen, or any other command as it is.
struct Action {
    enum { canvas, screen, command } kind;
    int x, y;
    std::vector<std::string> argv;
};
Action to(int x, int y) { return {Action::canvas, x, y, {}}; }
Action to_screen(int x, int y) { return {Action::screen, x, y, {}}; }
Action xdo(std::vector<std::string> argv) { return {Action::command, 0, 0, std::move(argv)}; }

struct PaintStep {
    const char* what;
    std::vector<Action> actions;
    std::function<void(PaintModel&)> effect;
};

// Each action is given time to be seen by a frame of its own, so that a press, the
// moves while held and the release each reach the program as a user's would.
void perform(const std::vector<PaintStep>& steps, const View& view, const std::string& display, PaintModel& model)
{
    for (const PaintStep& step : steps) {
        for (const Action& a : step.actions) {
            std::vector<std::string> argv = a.argv;
            if (a.kind == Action::canvas)
                argv = {"xdotool", "mousemove", std::to_string(view.left + view.scale * a.x + view.scale / 2),
                        std::to_string(view.top + view.scale * a.y + view.scale / 2)};
            else if (a.kind == Action::screen)
                argv = {"xdotool", "mousemove", std::to_string(a.x), std::to_string(a.y)};
            EXPECT_EQ(run_command(argv, display), 0) << step.what;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        step.effect(model);
    }
}

// Every canvas pixel as scale x scale screen pixels from (left, top); empty when all match.
std::string scaled_mismatch(const Screenshot& shot, const Canvas& canvas, const View& view)
{
    if (shot.width < view.left + W * view.scale || shot.height < view.top + H * view.scale)
        return "no screenshot";
    int wrong = 0;
    std::string first;
    for (int y = 0; y < H * view.scale; ++y)
        for (int x = 0; x < W * view.scale; ++x) {
            const std::uint32_t want = canvas[std::size_t(y / view.scale * W + x / view.scale)] & 0xFFFFFF;
            const std::uint32_t got = shot.at(view.left + x, view.top + y) & 0xFFFFFF;
            if (got != want && wrong++ == 0) {
                char text[112];
                std::snprintf(text, sizeof text, "canvas (%d, %d): screen 0x%06X, expected 0x%06X", x / view.scale,
                              y / view.scale, got, want);
                first = text;
            }
        }
    return wrong ? std::to_string(wrong) + " screen pixels differ, the first at " + first : "";
}

// Strokes at the first scale: a click, the wheel, a click clipped at the picture's
// corner, a drag, an erasing drag, scrolling, and a click off the picture.
std::vector<PaintStep> first_strokes(std::optional<Action> off_picture)
{
    std::vector<PaintStep> steps = {
        {"a click at (100, 100)", {to(100, 100), xdo({"xdotool", "click", "1"})},
         [](PaintModel& m) { m.stamp(INK, 100, 100); }},
        {"the wheel 3 notches away: radius 12",
         {xdo({"xdotool", "click", "4"}), xdo({"xdotool", "click", "4"}), xdo({"xdotool", "click", "4"})},
         [](PaintModel& m) { m.radius = 12; }},
        {"a click at (2, 2), clipped by the picture's corner", {to(2, 2), xdo({"xdotool", "click", "1"})},
         [](PaintModel& m) { m.stamp(INK, 2, 2); }},
        {"a drag (200, 150), (300, 180), (320, 300)",
         {to(200, 150), xdo({"xdotool", "mousedown", "1"}), to(300, 180), to(320, 300),
          xdo({"xdotool", "mouseup", "1"})},
         [](PaintModel& m) {
             m.stamp(INK, 200, 150);
             m.line(INK, 200, 150, 300, 180);
             m.line(INK, 300, 180, 320, 300);
         }},
        {"the wheel 2 notches toward the user: radius 8",
         {xdo({"xdotool", "click", "5"}), xdo({"xdotool", "click", "5"})}, [](PaintModel& m) { m.radius = 8; }},
        {"the right button erases (250, 100) to (250, 250)",
         {to(250, 100), xdo({"xdotool", "mousedown", "3"}), to(250, 250), xdo({"xdotool", "mouseup", "3"})},
         [](PaintModel& m) {
             m.stamp(PAPER, 250, 100);
             m.line(PAPER, 250, 100, 250, 250);
         }},
        {"Right, Right, Down: scrolled by (64, 32)",
         {xdo({"xdotool", "key", "Right"}), xdo({"xdotool", "key", "Right"}), xdo({"xdotool", "key", "Down"})},
         [](PaintModel& m) {
             m.scroll_x = 64;
             m.scroll_y = 32;
         }},
        {"a click at (400, 400), the picture's (464, 432)", {to(400, 400), xdo({"xdotool", "click", "1"})},
         [](PaintModel& m) { m.stamp(INK, 464, 432); }},
    };
    if (off_picture)
        steps.push_back({"a click off the picture paints nothing", {*off_picture, xdo({"xdotool", "click", "1"})},
                         [](PaintModel&) {}});
    return steps;
}

class Paint : public ExampleFiles {
protected:
    void SetUp() override { find_program("MORVAIN_PAINT"); }
};

TEST_F(Paint, PaintsErasesSizesAndScrollsAtOneAndTwoTimesAndClears)
{
    // 1600 x 1200: the window, 640 x 480 at (480, 360), zooms to 1280 x 960 at (160, 120).
    Server server(1600, 1200);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    Program paint{process_start({example}, server.x.display, folder)};
    PaintModel model;
    const View one{480, 360, 1}, two{160, 120, 2};
    const auto shows = [&](const View& view) {
        const Canvas want = model.view();
        return screen_settles(server.x.display, [&](const Screenshot& s) { return scaled_mismatch(s, want, view); });
    };
    ASSERT_EQ(shows(one), "") << "no blank picture";

    perform(first_strokes(to_screen(100, 100)), one, server.x.display, model);
    EXPECT_EQ(shows(one), "") << "at 1 x 1";

    EXPECT_EQ(run_command({"xdotool", "key", "alt+2"}, server.x.display), 0);
    EXPECT_EQ(shows(two), "") << "zoomed 2 x 2";
    const std::vector<PaintStep> zoomed = {
        {"a click at (500, 60), the picture's (564, 92)", {to(500, 60), xdo({"xdotool", "click", "1"})},
         [](PaintModel& m) { m.stamp(INK, 564, 92); }},
        {"Left, Up, Up: scrolled to (32, 0), held at the top",
         {xdo({"xdotool", "key", "Left"}), xdo({"xdotool", "key", "Up"}), xdo({"xdotool", "key", "Up"})},
         [](PaintModel& m) {
             m.scroll_x = 32;
             m.scroll_y = 0;
         }},
        {"the wheel a notch away: radius 10, and a drag (600, 400) to (635, 475)",
         {xdo({"xdotool", "click", "4"}), to(600, 400), xdo({"xdotool", "mousedown", "1"}), to(635, 475),
          xdo({"xdotool", "mouseup", "1"})},
         [](PaintModel& m) {
             m.radius = 10;
             m.stamp(INK, 632, 400);
             m.line(INK, 632, 400, 667, 475);
         }},
    };
    perform(zoomed, two, server.x.display, model);
    EXPECT_EQ(shows(two), "") << "painted at 2 x 2";

    EXPECT_EQ(run_command({"xdotool", "key", "c"}, server.x.display), 0);
    model.picture.assign(model.picture.size(), PAPER);
    EXPECT_EQ(shows(two), "") << "cleared";
    expect_escape_ends(paint, server.x.display);
}

// Full screen on a 1280 x 1024 screen: the canvas at 2 x, 32 black rows above and below;
// the strokes through the scale, and a click on a band paints nothing.
void expect_full_screen_strokes(const std::string& display, Program& paint)
{
    PaintModel model;
    const View full{0, 32, 2};
    const auto shows = [&] {
        const Canvas want = model.view();
        return screen_settles(display, [&](const Screenshot& s) -> std::string {
            if (s.width != 1280 || s.height != 1024)
                return "no screenshot";
            for (const int y : {0, 31, 992, 1023})
                for (int x = 0; x < s.width; ++x)
                    if ((s.at(x, y) & 0xFFFFFF) != 0)
                        return "the band's row " + std::to_string(y) + " is not black";
            return scaled_mismatch(s, want, full);
        });
    };
    // The pointer rests on the band, where no outline of the brush is drawn.
    ASSERT_EQ(run_command({"xdotool", "mousemove", "640", "10"}, display), 0);
    ASSERT_EQ(shows(), "") << "no blank picture";
    perform(first_strokes(to_screen(640, 10)), full, display, model);
    EXPECT_EQ(shows(), "");
    EXPECT_EQ(run_command({"xdotool", "key", "Escape"}, display), 0);
    EXPECT_EQ(process_wait(paint.p, 10000), 0);
}

TEST_F(Paint, FullScreenOnALargerScreenMapsThePointerThroughTheScaleAndTheBands)
{
    Server server(1280, 1024);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    Program paint{process_start({example, "--full-screen"}, server.x.display, folder)};
    expect_full_screen_strokes(server.x.display, paint);
    EXPECT_EQ(process_stderr(paint.p), "");
}

// On Wayland: weston nested on the Xvfb draws its output into an X window the size of
// the screen, which xwd captures and into which xdotool's events go. The program gets
// no DISPLAY, so only the Wayland driver, chosen by WAYLAND_DISPLAY, can show it.
TEST_F(Paint, FullScreenOnWaylandTakesThePointerThroughTheCompositor)
{
    Server server(1280, 1024);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    const std::string runtime = make_temp_dir();
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    const std::string socket = "morvain-paint-test";
    Program weston{process_start({"env", "XDG_RUNTIME_DIR=" + runtime, "weston", "--backend=x11-backend.so",
                                  "--socket=" + socket, "--width=1280", "--height=1024"},
                                 server.x.display, runtime)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat status;
    while (stat((runtime + "/" + socket).c_str(), &status) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(stat((runtime + "/" + socket).c_str(), &status), 0) << "weston did not start";

    Program paint{process_start({"env", "-u", "DISPLAY", "XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + socket,
                                 example, "--full-screen"},
                                server.x.display, folder)};
    expect_full_screen_strokes(server.x.display, paint);
    process_kill(weston.p);
    remove_tree(runtime);
}

TEST_F(Paint, RefusesABadCommandLineWithOneLineAndStatus1)
{
    expect_refusals({{{example, "--window"}, "usage: morvain-paint [--full-screen]"},
                     {{example, "--full-screen", "x"}, "usage: morvain-paint [--full-screen]"}},
                    "", folder);
}

// The Windows build of the paint program under Wine (MORVAIN_PAINT_WINE names it,
// MORVAIN_WINE the wine to run it with, MORVAIN_WINE_SCREEN_PREFIX the prefix):
// Win32's own pointer, buttons, wheel and keys. Windowed at 1 x 1, found on the
// screen by its blank picture (Wine draws the frame itself); full screen on a
// screen of the canvas's size, the only one Wine's full screen takes.
class PaintOnWine : public testing::Test {
protected:
    void SetUp() override
    {
        const char* program = std::getenv("MORVAIN_PAINT_WINE");
        const char* wine = std::getenv("MORVAIN_WINE");
        const char* prefix = std::getenv("MORVAIN_WINE_SCREEN_PREFIX");
        if (!program || !*program || !wine || !*wine || !prefix || !*prefix)
            GTEST_SKIP() << "MORVAIN_PAINT_WINE, MORVAIN_WINE or MORVAIN_WINE_SCREEN_PREFIX is not set";
        setenv("WINEPREFIX", prefix, 1);
        argv = {wine, program};
    }
    // Wine's desktop stays on the X server its server first saw: the server must
    // end before the next test's Xvfb.
    void TearDown() override { run_command({"wineserver", "-w"}, ""); }

    std::vector<std::string> argv;
};

// The top-left corner of a 640 x 480 rectangle of blank paper on the screen.
std::optional<View> find_blank_picture(const Screenshot& s)
{
    for (int y = 0; y + H <= s.height; ++y)
        for (int x = 0; x + W <= s.width; ++x)
            if ((s.at(x, y) & 0xFFFFFF) == (PAPER & 0xFFFFFF)) {
                const View view{x, y, 1};
                if (scaled_mismatch(s, PaintModel{}.view(), view).empty())
                    return view;
                return std::nullopt;
            }
    return std::nullopt;
}

TEST_F(PaintOnWine, WindowedAtOneToOnePaintsErasesSizesAndScrolls)
{
    Server server(1600, 1200);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    Program paint{process_start(argv, server.x.display, "/")};
    std::optional<View> view;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!view && std::chrono::steady_clock::now() < deadline) {
        Screenshot shot;
        if (take_screenshot(server.x.display, shot))
            view = find_blank_picture(shot);
        if (!view)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(view) << "no blank picture on the screen";
    PaintModel model;
    // Off the picture on the title bar Wine draws: a click beside the window would take its focus.
    // A click beside the window takes the focus from it, as on a desktop: the window
    // gets it back as a window manager would give it on a click.
    perform(first_strokes(to_screen(5, 5)), *view, server.x.display, model);
    EXPECT_EQ(run_command({"xdotool", "search", "--name", "^Morvain paint$", "windowfocus"}, server.x.display), 0);
    const Canvas want = model.view();
    EXPECT_EQ(screen_settles(server.x.display, [&](const Screenshot& s) { return scaled_mismatch(s, want, *view); }),
              "");
    EXPECT_EQ(run_command({"xdotool", "key", "Escape"}, server.x.display), 0);
    EXPECT_EQ(process_wait(paint.p, 10000), 0);
}

TEST_F(PaintOnWine, FullScreenPaintsUnderThePointerWithItsOutline)
{
    Server server(W, H);
    ASSERT_FALSE(server.x.display.empty()) << "Xvfb did not start";
    Program paint{process_start({argv[0], argv[1], "--full-screen"}, server.x.display, "/")};
    ASSERT_EQ(run_command({"xdotool", "mousemove", "600", "20"}, server.x.display), 0);
    PaintModel model;
    const View full{0, 0, 1};
    // The brush's outline at the pointer, inverted: radius 6 at (600, 20).
    const auto with_outline = [](Canvas canvas, int x, int y, int radius) {
        for (int v = -radius; v <= radius; ++v)
            for (int u = -radius; u <= radius; ++u) {
                const int e = u * u + v * v;
                if (e <= radius * radius && e > (radius - 1) * (radius - 1) && x + u >= 0 && x + u < W &&
                    y + v >= 0 && y + v < H)
                    canvas[std::size_t((y + v) * W + x + u)] ^= 0xFFFFFF;
            }
        return canvas;
    };
    const Canvas blank = with_outline(model.view(), 600, 20, 6);
    ASSERT_EQ(screen_settles(server.x.display, [&](const Screenshot& s) { return scaled_mismatch(s, blank, full); }),
              "")
        << "no blank picture";
    perform(first_strokes(std::nullopt), full, server.x.display, model);
    const Canvas want = with_outline(model.view(), 400, 400, model.radius);
    EXPECT_EQ(screen_settles(server.x.display, [&](const Screenshot& s) { return scaled_mismatch(s, want, full); }),
              "");
    EXPECT_EQ(run_command({"xdotool", "key", "Escape"}, server.x.display), 0);
    EXPECT_EQ(process_wait(paint.p, 10000), 0);
}

}  // namespace
