// morvain-capture: renders the demo's frames without a display, exactly as the
// demo draws them, into a PNG, raw pixels or an animated WebP of one turn.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "demo/demo.h"
#include "demo/scene/scene.h"
#include "image/slots.h"
#include "runtime/framework.h"
#include "tools/common/whole_files.h"

namespace {

// Shown by -h and print_help. Exactly one of --times and --turn must be given, and the output's
// suffix must match the mode; main checks both.
const char usage[] =
    "usage: morvain-capture [--images DIR] [--fill 0xAARRGGBB] --times T1,T2,... -o OUT.png|OUT.raw\n"
    "       morvain-capture [--images DIR] [--fill 0xAARRGGBB] --turn N -o OUT.webp\n"
    "\n"
    "Renders the demo's frames without a display, onto one 640 x 480 canvas that is\n"
    "never cleared between frames, as in the demo.\n"
    "\n"
    "  --images DIR   folder of sx.jrc, sy.jrc, sz.jrc, sc.jrc and txt3.jpg (default: images)\n"
    "  --fill COLOUR  the canvas before the first frame, hexadecimal 0xAARRGGBB\n"
    "                 (default: 0x00000000)\n"
    "  --times LIST   draw the frames at these elapsed milliseconds (decimal), in order;\n"
    "                 write the last canvas as PNG (.png, alpha dropped) or as raw\n"
    "                 little-endian 32-bit Pixels, rows top to bottom (.raw)\n"
    "  --turn N       draw one full turn (8192 ms) in N frames, 1 to 8192, into an\n"
    "                 animated WebP\n"
    "  -o, --output   the file to write, whole or not at all (an old file stays as it\n"
    "                 was when the new one can't be written)\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 when the file is written; 1 when the input can't be read or the\n"
    "file can't be written, with one line on stderr; 2 for a bad command line.\n";

// Exit statuses: 1 for input that can't be read or output that can't be
// written (as the scene's own refusals), 2 for a bad command line.
constexpr int FAILED = 1;
constexpr int USAGE = 2;

// The format takes one string, the detail. fail_with prefixes the program name and adds the
// newline, so a caller passes a bare line. An error from file_write_whole has neither, and arrives
// whole.
[[noreturn]] void fail_with(int status, const char* format, const char* detail)
{
    std::fprintf(stderr, "morvain-capture: ");
    std::fprintf(stderr, format, detail);
    std::fputc('\n', stderr);
    std::exit(status);
}

// A bad command line exits with status 2, kept apart from the status 1 of input or output
// failures.
[[noreturn]] void fail(const char* format, const char* detail)
{
    fail_with(USAGE, format, detail);
}

// Whole numbers in the given base only: no sign but a leading minus, no
// spaces, no prefix (strtol would read "0500" as octal).
bool parse_number(const char* text, int base, long long min, long long max, long long& value)
{
    const char* digits = text[0] == '-' ? text + 1 : text;
    const char* valid = base == 10 ? "0123456789" : "0123456789abcdefABCDEF";
    if (digits[0] == '\0' || std::strspn(digits, valid) != std::strlen(digits))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, base);
    return *end == '\0' && errno == 0 && value >= min && value <= max;
}

void write_output(const char* path, std::span<const std::uint8_t> bytes)
{
    std::string error;
    if (!file_write_whole(path, bytes, error))
        fail_with(FAILED, "%s", error.c_str());
}

// Each comma-separated item must be a whole decimal number. "0,500,1000" gives {0, 500, 1000}.
// "5,,6", a trailing comma or an empty list leave an empty item and are refused. The message
// quotes the whole list.
std::vector<int> parse_times(const char* list)
{
    std::vector<int> times;
    std::string_view rest(list);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        long long value = 0;
        if (!parse_number(item.c_str(), 10, INT32_MIN, INT32_MAX, value))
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

// Read from image_slots on every call, so the latest render always shows. Valid only after main's
// slot_alloc.
const Pixel* canvas()
{
    return image_slots[CANVAS_SLOT].pixels;
}

void write_png(const char* path)
{
    // One byte each of red, green and blue per pixel: three bytes times width times height, with
    // no padding between rows.
    std::vector<std::uint8_t> rgb(std::size_t(DEMO_WIDTH) * DEMO_HEIGHT * 3);
    for (std::size_t i = 0; i < std::size_t(DEMO_WIDTH) * DEMO_HEIGHT; ++i) {
        const Pixel p = canvas()[i];
        // Pixels are laid out as 0xAARRGGBB, the --fill format. For example, 0xFF336699 gives
        // 0x33, 0x66, 0x99, and the alpha byte is dropped.
        rgb[3 * i + 0] = std::uint8_t(p >> 16);
        rgb[3 * i + 1] = std::uint8_t(p >> 8);
        rgb[3 * i + 2] = std::uint8_t(p);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = DEMO_WIDTH;
    image.height = DEMO_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    // Encoded in memory (first asking for the size), then written whole.
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> png;
    // Called with a null buffer, libpng only stores the size it needs. The second call encodes
    // into the buffer and may lower size. Either failure leaves png empty, and image.message holds
    // the reason.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        png.resize(size);
        if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr))
            png.clear();
    }
    if (png.empty())
        fail_with(FAILED, "can't encode the PNG: %s", image.message);
    // Trims the buffer to the bytes the second call actually wrote.
    png.resize(size);
    write_output(path, png);
}

void write_raw(const char* path)
{
    // The host is little-endian x86-64: the Pixels go out as they are in memory.
    const std::size_t count = std::size_t(DEMO_WIDTH) * DEMO_HEIGHT;
    write_output(path, {reinterpret_cast<const std::uint8_t*>(canvas()), count * sizeof(Pixel)});
}

void write_turn(const char* path, int frames)
{
    WebPAnimEncoderOptions options;
    WebPConfig config;
    WebPPicture picture;
    // The Init calls return false when the linked libwebp has another ABI version than the
    // headers.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config) || !WebPPictureInit(&picture))
        fail_with(FAILED, "%s", "libwebp does not match its headers");
    // WebPConfigInit leaves the config lossy, so 85 is the lossy quality of each frame.
    config.quality = 85;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(DEMO_WIDTH, DEMO_HEIGHT, &options);
    picture.use_argb = 1;
    picture.width = DEMO_WIDTH;
    picture.height = DEMO_HEIGHT;
    // Allocation must come after use_argb, width and height are set, because it sizes the argb
    // buffer from them.
    if (!encoder || !WebPPictureAlloc(&picture))
        fail_with(FAILED, "%s", "out of memory for the animation");

    for (int i = 0; i < frames; ++i) {
        // Frame i is drawn at i * TURN_STEPS / frames milliseconds, rounded down. For 3 frames of
        // an 8192 ms turn, the times are 0, 2730 and 5461.
        const int time = int(std::int64_t(i) * TURN_STEPS / frames);
        scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, time);
        // Lit colours carry alpha 0; the animation shows them opaque.
        for (int row = 0; row < DEMO_HEIGHT; ++row)
            for (int column = 0; column < DEMO_WIDTH; ++column)
                picture.argb[row * picture.argb_stride + column] = canvas()[row * DEMO_WIDTH + column] | 0xFF000000u;
        if (!WebPAnimEncoderAdd(encoder, &picture, time, &config))
            fail_with(FAILED, "can't encode the animation: %s", WebPAnimEncoderGetError(encoder));
    }
    WebPData data;
    WebPDataInit(&data);
    // A null frame at timestamp TURN_STEPS ends the last frame there, so the animation lasts
    // exactly one turn. With 3 frames, the last one shows for 8192 - 5461 = 2731 ms.
    if (!WebPAnimEncoderAdd(encoder, nullptr, TURN_STEPS, nullptr) || !WebPAnimEncoderAssemble(encoder, &data))
        fail_with(FAILED, "can't encode the animation: %s", WebPAnimEncoderGetError(encoder));

    // On a write failure write_output exits before the frees; the process's end releases them.
    write_output(path, {data.bytes, data.size});
    WebPDataClear(&data);
    WebPPictureFree(&picture);
    WebPAnimEncoderDelete(encoder);
}

}  // namespace

int main(int argc, char** argv)
{
    // On POSIX this returns argv unchanged.
    argv = program_arguments(argc, argv);
    // Must come before any file is staged. The temporary prefix ".morvain-capture-HOST-PID-" is
    // built once, on first use, from the owner set here.
    whole_files_owner("morvain-capture");
    const char* images = DEMO_IMAGES;
    const char* output = nullptr;
    const char* times_arg = nullptr;
    long long turn = 0;
    Pixel fill = 0;

    static const option options[] = {
        {"images", required_argument, nullptr, 'i'}, {"fill", required_argument, nullptr, 'f'},
        {"times", required_argument, nullptr, 't'},  {"turn", required_argument, nullptr, 'n'},
        {"output", required_argument, nullptr, 'o'}, {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // With opterr at 0, getopt_long prints nothing itself. The default case is the only message
    // for an unknown option or a missing value.
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "o:h", options, nullptr)) != -1) {
        long long value = 0;
        switch (option) {
        case 'i':
            if (optarg[0] == '\0')
                fail("%s", "--images wants a folder, not an empty name");
            images = optarg;
            break;
        case 'o': output = optarg; break;
        case 't': times_arg = optarg; break;
        case 'f':
            // The "0x" or "0X" prefix is checked and stripped here, because parse_number accepts
            // no prefix. A '-' after the prefix is refused, since parse_number would take it as a
            // sign: "0x-0" would parse to 0 and pass the range check.
            if ((optarg[0] != '0' || (optarg[1] != 'x' && optarg[1] != 'X') || optarg[2] == '-' ||
                 !parse_number(optarg + 2, 16, 0, 0xFFFFFFFFLL, value)))
                fail("--fill wants a hexadecimal colour 0xAARRGGBB, not \"%s\"", optarg);
            fill = Pixel(value);
            break;
        case 'n':
            // Frame times are whole milliseconds: a turn of 8192 ms holds at most 8192 distinct frames.
            if (!parse_number(optarg, 10, 1, TURN_STEPS, turn))
                fail("--turn wants a number of frames from 1 to 8192 (one per millisecond of the turn at most), "
                     "not \"%s\"", optarg);
            break;
        case 'h': return print_help("morvain-capture", usage);
        default:
            // getopt_long has just consumed the offending word, so argv[optind - 1] is quoted.
            fail("unknown or incomplete option \"%s\" (see --help)", argv[optind - 1]);
        }
    }
    if (optind < argc)
        fail("unexpected argument \"%s\" (see --help)", argv[optind]);
    if (!output)
        fail("%s", "no output file: give -o OUT (see --help)");
    // Because --turn is at least 1 when given, turn is 0 only when it is absent. Both given, or
    // neither, fails.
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
    slot_alloc(CANVAS_SLOT, DEMO_WIDTH, DEMO_HEIGHT);
    if (slot_is_empty(CANVAS_SLOT))
        fail_with(FAILED, "%s", "out of memory for the canvas");
    // The fill shows wherever the frames don't draw, because no render clears the canvas.
    std::fill_n(image_slots[CANVAS_SLOT].pixels, DEMO_WIDTH * DEMO_HEIGHT, fill);
    // Built before the scene is prepared or any frame is rendered.
    build_trig_tables();
    // Holds scene_try_prepare's refusal, which is printed as one line. The buffer's size grows
    // with the folder name's length.
    std::vector<char> message(2 * std::strlen(images) + 512);
    if (!scene_try_prepare(images, message))
        fail_with(FAILED, "%s", message.data());

    if (turn) {
        write_turn(output, int(turn));
    } else {
        // Frames are drawn in the order given, each on the canvas the last one left. Only the
        // final canvas is written, and times may repeat, go backwards or be negative.
        for (int time : times)
            scene_render(CANVAS_SLOT, DEMO_CENTER_X, DEMO_TOP_Y, time);
        png ? write_png(output) : write_raw(output);
    }
    slot_free(CANVAS_SLOT);
    return 0;
}
