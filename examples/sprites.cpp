// Full screen: balls with soft edges and shadows bounce over a scrolling,
// vignetted background. The background is the JPEG named on the command line,
// tiled, or a made-up tile without one. Escape ends it.
//
// Each frame, a pure function of the time t in ms:
//   background  tile scrolled by (t / 10, t / 20), copied row by row (pixels_copy)
//   vignette    multiplied in (pixels_multiply) from a grey light map
//   shadows     black at alpha 0x60, 8 pixels down and right (pixels_blend)
//   balls       opaque centres copied, edges blended (pixels_blend_sparse)
#include <morvain/framework.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int BALL = 64;           // side of a ball's and a shadow's square
constexpr int SHADOW_OFFSET = 8;
constexpr int TILE_SLOT = 1, LIGHT_SLOT = 2, SHADOW_SLOT = 3, FIRST_BALL_SLOT = 4;

struct Ball {
    std::uint32_t x0, y0;  // place at t = 0, before bouncing
    std::uint32_t vx, vy;  // pixels per second
    Pixel colour;
};
constexpr std::array<Ball, 4> BALLS = {{
    {40, 30, 170, 110, 0xE04030},
    {300, 200, 130, 190, 0x40C060},
    {500, 100, 230, 70, 0x3070F0},
    {150, 350, 90, 150, 0xF0C020},
}};

// a bounced between 0 and limit: up, then back down, and so on.
constexpr std::uint32_t bounce(std::uint64_t a, std::uint32_t limit)
{
    const std::uint32_t r = std::uint32_t(a % (2 * std::uint64_t(limit)));
    return r < limit ? r : 2 * limit - r;
}

Pixel* row(int slot, int y)
{
    const ImageSlot& image = image_slots[std::size_t(slot)];
    return image.pixels + std::size_t(y) * std::size_t(image.width);
}

// The light map: grey, 255 at the centre and darker towards the corners.
void make_light()
{
    slot_alloc(LIGHT_SLOT, WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const int dx = x - WIDTH / 2, dy = y - HEIGHT / 2;
            const std::uint32_t v = 255 - std::uint32_t(dx * dx + dy * dy) / 1600;
            row(LIGHT_SLOT, y)[x] = 0xFF000000 | v * 0x010101;
        }
}

// Squared distance from the centre of a BALL square, in half pixels (radius 64).
constexpr int distance2(int u, int v)
{
    return (2 * u - 63) * (2 * u - 63) + (2 * v - 63) * (2 * v - 63);
}

// A ball: opaque inside radius 56, alpha falling to 0 at 64, brighter at its middle.
void make_ball(int slot, Pixel colour)
{
    slot_alloc(slot, BALL, BALL);
    for (int v = 0; v < BALL; ++v)
        for (int u = 0; u < BALL; ++u) {
            const int d2 = distance2(u, v);
            const std::uint32_t alpha = d2 < 3136 ? 255 : d2 < 4096 ? std::uint32_t(4096 - d2) * 255 / 960 : 0;
            const std::uint32_t light = 255 - std::uint32_t(std::min(d2, 4096)) / 32;
            Pixel p = alpha << 24;
            for (int shift : {0, 8, 16})
                p |= ((colour >> shift & 0xFF) * light / 255) << shift;
            row(slot, v)[u] = alpha ? p : 0;
        }
}

void make_shadow()
{
    slot_alloc(SHADOW_SLOT, BALL, BALL);
    for (int v = 0; v < BALL; ++v)
        for (int u = 0; u < BALL; ++u)
            row(SHADOW_SLOT, v)[u] = distance2(u, v) < 3600 ? 0x60000000 : 0;
}

// Without a background picture: a 128 x 128 checked tile in blues.
void make_tile()
{
    slot_alloc(TILE_SLOT, 128, 128);
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u)
            row(TILE_SLOT, v)[u] = 0xFF000000 | std::uint32_t(u) << 16 | std::uint32_t(v) << 8 |
                                   (((u ^ v) & 32) ? 0xE0 : 0x80);
}

void draw_frame(std::uint32_t t)
{
    const ImageSlot& tile = image_slots[TILE_SLOT];
    const std::uint32_t ox = t / 10 % std::uint32_t(tile.width);
    const std::uint32_t oy = t / 20 % std::uint32_t(tile.height);
    for (int y = 0; y < HEIGHT; ++y) {
        const Pixel* source = row(TILE_SLOT, int((std::uint32_t(y) + oy) % std::uint32_t(tile.height)));
        Pixel* canvas = row(0, y);
        std::uint32_t column = ox;
        for (std::uint32_t done = 0; done < WIDTH; column = 0) {
            const std::uint32_t n = std::min(std::uint32_t(tile.width) - column, WIDTH - done);
            pixels_copy(canvas + done, source + column, n);
            done += n;
        }
        pixels_multiply(canvas, row(LIGHT_SLOT, y), WIDTH);
    }

    std::array<std::uint32_t, BALLS.size()> xs{}, ys{};
    for (std::size_t i = 0; i < BALLS.size(); ++i) {
        xs[i] = bounce(BALLS[i].x0 + std::uint64_t(BALLS[i].vx) * t / 1000, WIDTH - BALL - SHADOW_OFFSET);
        ys[i] = bounce(BALLS[i].y0 + std::uint64_t(BALLS[i].vy) * t / 1000, HEIGHT - BALL - SHADOW_OFFSET);
    }
    for (std::size_t i = 0; i < BALLS.size(); ++i)
        for (int v = 0; v < BALL; ++v)
            pixels_blend(row(0, int(ys[i]) + SHADOW_OFFSET + v) + xs[i] + SHADOW_OFFSET, row(SHADOW_SLOT, v), BALL);
    for (std::size_t i = 0; i < BALLS.size(); ++i)
        for (int v = 0; v < BALL; ++v)
            pixels_blend_sparse(row(0, int(ys[i]) + v) + xs[i], row(FIRST_BALL_SLOT + int(i), v), BALL);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: morvain-sprites [BACKGROUND.jpg]\n");
        return 1;
    }

    framework_open("Morvain sprites", WIDTH, HEIGHT, 0);
    if (argc == 2)
        slot_load_jpeg(argv[1], TILE_SLOT);  // a file that cannot be read ends here: its line, status 1
    else
        make_tile();
    make_light();
    make_shadow();
    for (std::size_t i = 0; i < BALLS.size(); ++i)
        make_ball(FIRST_BALL_SLOT + int(i), BALLS[i].colour);

    while (!GetAsyncKeyState(VK_ESCAPE)) {
        draw_frame(std::uint32_t(clock_elapsed()));
        display_present(image_slots[0].pixels);
    }
    framework_close();
}
