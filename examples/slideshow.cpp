// A slideshow of the JPEG files named on the command line, in a window that
// Alt+1, Alt+2 and Alt+3 zoom. Each picture stands for 2 s, centred on black, then
// crossfades into the next in 1 s; after the last one the show fades through
// black to the first and begins again. Escape ends it.
#include <morvain/framework.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr std::uint32_t HOLD_MS = 2000;
constexpr std::uint32_t FADE_MS = 1000;
constexpr int FIRST_PICTURE_SLOT = 1;  // slot 0 is the canvas
constexpr int MAX_PICTURES = SLOT_COUNT - FIRST_PICTURE_SLOT;

// Works the picture in a slot onto the canvas, centred and clipped, one call of
// the operation per row: operation(canvas run, picture run, length).
template <typename Operation>
void onto_canvas(int slot, Operation operation)
{
    const ImageSlot& picture = image_slots[std::size_t(slot)];
    const ImageSlot& canvas = image_slots[0];
    const int left = (canvas.width - picture.width) / 2;
    const int top = (canvas.height - picture.height) / 2;
    const int x0 = std::max(0, left), x1 = std::min(canvas.width, left + picture.width);
    const int y0 = std::max(0, top), y1 = std::min(canvas.height, top + picture.height);
    for (int y = y0; y < y1; ++y)
        operation(canvas.pixels + std::size_t(y) * std::size_t(canvas.width) + std::size_t(x0),
                  picture.pixels + std::size_t(y - top) * std::size_t(picture.width) + std::size_t(x0 - left),
                  std::uint32_t(x1 - x0));
}

void draw(int slot)
{
    onto_canvas(slot, [](Pixel* d, const Pixel* s, std::uint32_t n) { pixels_copy(d, s, n); });
}

// factor / 256 of the picture over the canvas.
void crossfade(int slot, std::uint32_t factor)
{
    onto_canvas(slot, [factor](Pixel* d, const Pixel* s, std::uint32_t n) { pixels_blend_scaled(d, s, n, factor); });
}

// The picture less level (0 to 255) in every channel, alpha included, over the
// canvas: darker and more transparent as level grows, gone at 255.
void dimmed(int slot, std::uint32_t level)
{
    const std::uint32_t amount = level * 0x01010101u;
    onto_canvas(slot, [amount](Pixel* d, const Pixel* s, std::uint32_t n) { pixels_blend_dimmed(d, s, n, amount); });
}

// The show at t ms: a pure function of t, so that any frame can be drawn alone.
void draw_show(std::uint32_t t, int pictures)
{
    const ImageSlot& canvas = image_slots[0];
    std::fill_n(canvas.pixels, std::size_t(canvas.width) * std::size_t(canvas.height), Pixel(0));

    const std::uint32_t index = t / (HOLD_MS + FADE_MS) % std::uint32_t(pictures);
    const std::uint32_t phase = t % (HOLD_MS + FADE_MS);
    const int current = FIRST_PICTURE_SLOT + int(index);
    const int next = FIRST_PICTURE_SLOT + int((index + 1) % std::uint32_t(pictures));
    if (phase < HOLD_MS) {
        draw(current);
        return;
    }
    const std::uint32_t fade = phase - HOLD_MS;
    if (next != FIRST_PICTURE_SLOT) {
        draw(current);
        crossfade(next, fade * 256 / FADE_MS);
        return;
    }
    // The end of the show: out to black in the first half, in from black in the second.
    constexpr std::uint32_t half = FADE_MS / 2;
    if (fade < half)
        dimmed(current, fade * 255 / half);
    else
        dimmed(next, (FADE_MS - fade) * 255 / half);
}

}  // namespace

int main(int argc, char** argv)
{
    const int pictures = argc - 1;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "morvain-slideshow: unknown option \"%s\"; usage: morvain-slideshow PICTURE.jpg...\n",
                         argv[i]);
            return 1;
        }
    if (pictures < 1 || pictures > MAX_PICTURES) {
        std::fprintf(stderr, "usage: morvain-slideshow PICTURE.jpg... (1 to %d JPEG files)\n", MAX_PICTURES);
        return 1;
    }

    framework_open("Morvain slideshow", WIDTH, HEIGHT, 1);
    // A file that cannot be read ends the program here, with its line and status 1.
    for (int i = 0; i < pictures; ++i)
        slot_load_jpeg(argv[1 + i], FIRST_PICTURE_SLOT + i);

    while (!GetAsyncKeyState(VK_ESCAPE)) {
        draw_show(std::uint32_t(clock_elapsed()), pictures);
        display_present(image_slots[0].pixels);
    }
    framework_close();
}
