// morvain-capture: renders the demo's frames without a display, exactly as the
// demo draws them, into a PNG, raw pixels or an animated WebP of one turn.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "core/scene.h"
#include "image/slots.h"

namespace {

// The demo's own settings.
constexpr int CANVAS_SLOT = 0;
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int CENTER_X = 320;
constexpr int TOP_Y = -21;

const char usage[] =
    "usage: morvain-capture [--images DIR] [--fill 0xAARRGGBB] --times T1,T2,... -o OUT.png|OUT.raw\n"
    "       morvain-capture [--images DIR] [--fill 0xAARRGGBB] --turn N -o OUT.webp\n"
    "\n"
    "Renders the demo's frames without a display, onto one 640 x 480 canvas that is\n"
    "never cleared between frames, as in the demo.\n"
    "\n"
    "  --images DIR   folder of sx.jrc, sy.jrc, sz.jrc, sc.jrc and txt3.jpg (default: images)\n"
    "  --fill COLOUR  the canvas before the first frame, 0xAARRGGBB (default: 0x00000000)\n"
    "  --times LIST   draw the frames at these elapsed milliseconds, in order; write the\n"
    "                 last canvas as PNG (.png, alpha dropped) or as raw little-endian\n"
    "                 32-bit Pixels, rows top to bottom (.raw)\n"
    "  --turn N       draw one full turn (8192 ms) in N frames into an animated WebP\n"
    "  -o, --output   the file to write\n"
    "  -h, --help     this text\n";

[[noreturn]] void fail(const char* format, const char* detail)
{
    std::fprintf(stderr, "morvain-capture: ");
    std::fprintf(stderr, format, detail);
    std::fputc('\n', stderr);
    std::exit(2);
}

// 64 bits wide on every platform: a long is 32 bits on Windows, too few for 0xAARRGGBB.
bool parse_int(const char* text, std::int64_t min, std::int64_t max, std::int64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 0);
    return end != text && *end == '\0' && errno == 0 && value >= min && value <= max;
}

std::vector<int> parse_times(const char* list)
{
    std::vector<int> times;
    std::string_view rest(list);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        std::int64_t value = 0;
        if (!parse_int(item.c_str(), INT32_MIN, INT32_MAX, value))
            fail("--times wants whole milliseconds separated by commas, not \"%s\"", list);
        times.push_back(int(value));
        if (comma == std::string_view::npos)
            return times;
        rest.remove_prefix(comma + 1);
    }
}

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const Pixel* canvas()
{
    return image_slots[CANVAS_SLOT].pixels;
}

void write_png(const char* path)
{
    std::vector<std::uint8_t> rgb(std::size_t(WIDTH) * HEIGHT * 3);
    for (std::size_t i = 0; i < std::size_t(WIDTH) * HEIGHT; ++i) {
        const Pixel p = canvas()[i];
        rgb[3 * i + 0] = std::uint8_t(p >> 16);
        rgb[3 * i + 1] = std::uint8_t(p >> 8);
        rgb[3 * i + 2] = std::uint8_t(p);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr))
        fail("can't write \"%s\"", path);
}

void write_raw(const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    const std::size_t count = std::size_t(WIDTH) * HEIGHT;
    // The host is little-endian x86-64: the Pixels go out as they are in memory.
    const bool written = file && std::fwrite(canvas(), sizeof(Pixel), count, file) == count;
    if (!file || std::fclose(file) != 0 || !written)
        fail("can't write \"%s\"", path);
}

void write_turn(const char* path, int frames)
{
    WebPAnimEncoderOptions options;
    WebPConfig config;
    WebPPicture picture;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config) || !WebPPictureInit(&picture))
        fail("%s", "libwebp does not match its headers");
    config.quality = 85;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(WIDTH, HEIGHT, &options);
    picture.use_argb = 1;
    picture.width = WIDTH;
    picture.height = HEIGHT;
    if (!encoder || !WebPPictureAlloc(&picture))
        fail("%s", "out of memory for the animation");

    for (int i = 0; i < frames; ++i) {
        const int time = int(std::int64_t(i) * TURN_STEPS / frames);
        scene_render(CANVAS_SLOT, CENTER_X, TOP_Y, time);
        // Lit colours carry alpha 0; the animation shows them opaque.
        for (int row = 0; row < HEIGHT; ++row)
            for (int column = 0; column < WIDTH; ++column)
                picture.argb[row * picture.argb_stride + column] = canvas()[row * WIDTH + column] | 0xFF000000u;
        if (!WebPAnimEncoderAdd(encoder, &picture, time, &config))
            fail("can't encode the animation: %s", WebPAnimEncoderGetError(encoder));
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder, nullptr, TURN_STEPS, nullptr) || !WebPAnimEncoderAssemble(encoder, &data))
        fail("can't encode the animation: %s", WebPAnimEncoderGetError(encoder));

    std::FILE* file = std::fopen(path, "wb");
    const bool written = file && std::fwrite(data.bytes, 1, data.size, file) == data.size;
    if (!file || std::fclose(file) != 0 || !written)
        fail("can't write \"%s\"", path);
    WebPDataClear(&data);
    WebPPictureFree(&picture);
    WebPAnimEncoderDelete(encoder);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* images = "images";
    const char* output = nullptr;
    const char* times_arg = nullptr;
    std::int64_t turn = 0;
    Pixel fill = 0;

    static const option options[] = {
        {"images", required_argument, nullptr, 'i'}, {"fill", required_argument, nullptr, 'f'},
        {"times", required_argument, nullptr, 't'},  {"turn", required_argument, nullptr, 'n'},
        {"output", required_argument, nullptr, 'o'}, {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "o:h", options, nullptr)) != -1) {
        std::int64_t value = 0;
        switch (option) {
        case 'i': images = optarg; break;
        case 'o': output = optarg; break;
        case 't': times_arg = optarg; break;
        case 'f':
            if (!parse_int(optarg, 0, 0xFFFFFFFF, value))
                fail("--fill wants a colour 0xAARRGGBB, not \"%s\"", optarg);
            fill = Pixel(value);
            break;
        case 'n':
            if (!parse_int(optarg, 1, 100000, turn))
                fail("--turn wants a number of frames from 1 to 100000, not \"%s\"", optarg);
            break;
        case 'h': std::fputs(usage, stdout); return 0;
        default:
            fail("unknown or incomplete option \"%s\" (see --help)", argv[optind - 1]);
        }
    }
    if (optind < argc)
        fail("unexpected argument \"%s\" (see --help)", argv[optind]);
    if (!output)
        fail("%s", "no output file: give -o OUT (see --help)");
    if ((times_arg != nullptr) == (turn != 0))
        fail("%s", "give either --times or --turn (see --help)");

    const std::string_view out(output);
    const bool png = ends_with(out, ".png");
    const bool raw = ends_with(out, ".raw");
    if (times_arg && !png && !raw)
        fail("--times writes .png or .raw, not \"%s\"", output);
    if (turn && !ends_with(out, ".webp"))
        fail("--turn writes .webp, not \"%s\"", output);
    const std::vector<int> times = times_arg ? parse_times(times_arg) : std::vector<int>{};

    slot_reset_all();
    slot_alloc(CANVAS_SLOT, WIDTH, HEIGHT);
    if (slot_is_empty(CANVAS_SLOT))
        fail("%s", "out of memory for the canvas");
    std::fill_n(image_slots[CANVAS_SLOT].pixels, WIDTH * HEIGHT, fill);
    build_trig_tables();
    scene_prepare_in(images);

    if (turn) {
        write_turn(output, int(turn));
    } else {
        for (int time : times)
            scene_render(CANVAS_SLOT, CENTER_X, TOP_Y, time);
        png ? write_png(output) : write_raw(output);
    }
    slot_free(CANVAS_SLOT);
    return 0;
}
