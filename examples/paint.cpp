// A small paint program: a 1024 x 768 picture seen through a 640 x 480 window that
// zooms with the display's items (Alt+1, Alt+2, Alt+3 where there is no system menu).
// The left button paints with a round brush, the right one erases, the wheel sizes
// the brush, the arrow keys scroll the picture, C clears it, Escape ends.
// "--full-screen" shows it full screen, with the brush's outline as the pointer.
//
// A brush stamp is blended with pixels_blend_sparse: its opaque middle is copied, its
// half-transparent rim blended. A stroke stamps every half radius along the line
// from one frame's pointer to the next, so that a fast stroke has no gaps.
#include <morvain/framework.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int PICTURE_WIDTH = 1024;
constexpr int PICTURE_HEIGHT = 768;
constexpr int PICTURE_SLOT = 1, INK_SLOT = 2, ERASER_SLOT = 3;
constexpr Pixel PAPER = 0xFFF4F0E8;
constexpr Pixel INK = 0x203880;
constexpr int FIRST_RADIUS = 6, MIN_RADIUS = 1, MAX_RADIUS = 32, RADIUS_PER_NOTCH = 2;
constexpr int SCROLL_STEP = 32;

Pixel* row(int slot, int y)
{
    const ImageSlot& image = image_slots[std::size_t(slot)];
    return image.pixels + std::size_t(y) * std::size_t(image.width);
}

// A disc of the colour, 2 x radius + 1 across: opaque inside radius - 1, half
// transparent out to radius, clear beyond.
void make_brush(int slot, Pixel colour, int radius)
{
    const int side = 2 * radius + 1;
    if (!slot_is_empty(slot))
        slot_free(slot);
    slot_alloc(slot, side, side);
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u) {
            const int e = (u - radius) * (u - radius) + (v - radius) * (v - radius);
            const Pixel alpha = e <= (radius - 1) * (radius - 1) ? 0xFF : e <= radius * radius ? 0x80 : 0;
            row(slot, v)[u] = alpha << 24 | (colour & 0xFFFFFF);
        }
}

// The brush centred on (x, y) of the picture, clipped to it.
void stamp(int brush, int x, int y)
{
    const int side = image_slots[std::size_t(brush)].width, radius = side / 2;
    const int left = x - radius, top = y - radius;
    const int x0 = std::max(left, 0), x1 = std::min(left + side, PICTURE_WIDTH);
    if (x0 >= x1)
        return;
    for (int v = std::max(top, 0); v < std::min(top + side, PICTURE_HEIGHT); ++v)
        pixels_blend_sparse(row(PICTURE_SLOT, v) + x0, row(brush, v - top) + (x0 - left), std::uint32_t(x1 - x0));
}

void clear_picture()
{
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        std::fill_n(row(PICTURE_SLOT, y), PICTURE_WIDTH, PAPER);
}

// One button's stroke: where its last stamp went, while the button stays down.
struct Stroke {
    bool on;
    int x, y;
};

// The button's state since the previous frame: a press (even one already released)
// stamps at the pointer; held, the stroke goes on from the last stamp to the pointer.
void follow(Stroke& stroke, SHORT button, int brush, bool over, int x, int y, int radius)
{
    if (!(button & 0x8001) || !over) {
        stroke.on = false;
        return;
    }
    if (!stroke.on) {
        stamp(brush, x, y);
    } else {
        const int dx = x - stroke.x, dy = y - stroke.y;
        const int length = std::max(std::abs(dx), std::abs(dy));
        const int spacing = std::max(1, radius / 2);
        const int stamps = (length + spacing - 1) / spacing;
        for (int i = 1; i <= stamps; ++i)
            stamp(brush, stroke.x + dx * i / stamps, stroke.y + dy * i / stamps);
    }
    stroke = Stroke{(button & 0x8000) != 0, x, y};
}

// The brush's outline, inverted, for full screen, which hides the system's pointer.
void draw_outline(int x, int y, int radius)
{
    for (int v = -radius; v <= radius; ++v)
        for (int u = -radius; u <= radius; ++u) {
            const int e = u * u + v * v;
            if (e > radius * radius || e <= (radius - 1) * (radius - 1) || x + u < 0 || x + u >= WIDTH ||
                y + v < 0 || y + v >= HEIGHT)
                continue;
            row(0, y + v)[x + u] ^= 0xFFFFFF;
        }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool full_screen = argc == 2 && std::strcmp(argv[1], "--full-screen") == 0;
    if (argc > 2 || (argc == 2 && !full_screen)) {
        std::fprintf(stderr, "usage: morvain-paint [--full-screen]\n");
        return 1;
    }

    framework_open("Morvain paint", WIDTH, HEIGHT, full_screen ? 0 : 1);
    slot_alloc(PICTURE_SLOT, PICTURE_WIDTH, PICTURE_HEIGHT);
    clear_picture();
    int radius = FIRST_RADIUS;
    make_brush(INK_SLOT, INK, radius);
    make_brush(ERASER_SLOT, PAPER, radius);
    int scroll_x = 0, scroll_y = 0;
    Stroke painting{}, erasing{};

    while (!GetAsyncKeyState(VK_ESCAPE)) {
        const int notches = display_wheel();
        if (notches != 0) {
            const int sized = std::clamp(radius + notches * RADIUS_PER_NOTCH, MIN_RADIUS, MAX_RADIUS);
            if (sized != radius) {
                radius = sized;
                make_brush(INK_SLOT, INK, radius);
                make_brush(ERASER_SLOT, PAPER, radius);
            }
        }
        // Bit 0: a press since the last look, so a tap between two frames still counts.
        const int right = (GetAsyncKeyState(VK_RIGHT) & 1) - (GetAsyncKeyState(VK_LEFT) & 1);
        const int down = (GetAsyncKeyState(VK_DOWN) & 1) - (GetAsyncKeyState(VK_UP) & 1);
        scroll_x = std::clamp(scroll_x + right * SCROLL_STEP, 0, PICTURE_WIDTH - WIDTH);
        scroll_y = std::clamp(scroll_y + down * SCROLL_STEP, 0, PICTURE_HEIGHT - HEIGHT);
        if (GetAsyncKeyState('C') & 1)
            clear_picture();

        int x = 0, y = 0;
        const bool over = display_pointer(&x, &y) == 1;
        follow(painting, GetAsyncKeyState(VK_LBUTTON), INK_SLOT, over, x + scroll_x, y + scroll_y, radius);
        follow(erasing, GetAsyncKeyState(VK_RBUTTON), ERASER_SLOT, over, x + scroll_x, y + scroll_y, radius);

        for (int v = 0; v < HEIGHT; ++v)
            pixels_copy(row(0, v), row(PICTURE_SLOT, v + scroll_y) + scroll_x, WIDTH);
        if (full_screen && over)
            draw_outline(x, y, radius);
        display_present(image_slots[0].pixels);
    }
    framework_close();
}
