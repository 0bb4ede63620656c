// Writes the fuzz targets' seed corpora: make_seeds DIR writes DIR/jpeg/* and
// DIR/model/*. The committed tests/fuzz/corpus/ began as its output; inputs that
// once found a fault are added there by hand, under names saying what they were.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/fuzz/model_input.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields are set by position in brace initialisers, so {32, 24, 3, true} sets progressive, and
// {33, 17, 3, false, false, 1, true} sets restart_rows 1 and subsampled.
struct Options {
    int width, height, components;
    bool progressive = false;
    bool arithmetic = false;
    int restart_rows = 0;
    bool subsampled = false;
    bool flat = false;  // one grey: a 512 x 512 texture in a few hundred bytes
};

// A small JPEG of a fixed pattern (or one flat grey), at libjpeg's usual YCbCr and quality 75.
Bytes jpeg(const Options& o)
{
    // Samples are interleaved: components bytes per pixel, width x components bytes per row.
    Bytes samples(std::size_t(o.width) * std::size_t(o.height) * o.components);
    const std::size_t row_bytes = std::size_t(o.width) * o.components;
    for (int y = 0; y < o.height; ++y)
        for (std::size_t i = 0; i < row_bytes; ++i)
            samples[std::size_t(y) * row_bytes + i] =
                o.flat ? 128 : std::uint8_t((i * 37 + std::size_t(y) * 11) ^ (i >> 3));
    JpegOptions options{o.width, o.height, o.components};
    options.rgb_space = false;
    options.quality = 75;
    options.subsampled = o.subsampled;
    options.progressive = o.progressive;
    options.arithmetic = o.arithmetic;
    options.restart_rows = o.restart_rows;
    return encode_jpeg(options, samples);
}

// The offset of the first marker 0xFF code.
std::size_t marker(const Bytes& bytes, std::uint8_t code)
{
    // The search runs over the whole file and returns the first match, so a code must appear
    // before any other 0xFF byte followed by it.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code)
            return i;
    std::fprintf(stderr, "no marker 0x%02x\n", code);
    // A missing marker stops the program, so no seed set is written with a wrong offset.
    std::exit(1);
}

// The same file declaring another size in its frame header.
Bytes declaring(Bytes bytes, std::uint8_t sof, int width, int height)
{
    // After the two marker bytes come a two-byte length and one precision byte, then height and
    // width as big-endian pairs: 38000 is written as 0x94, 0x70.
    const std::size_t at = marker(bytes, sof);  // length, precision, height, width
    bytes[at + 5] = std::uint8_t(height >> 8);
    bytes[at + 6] = std::uint8_t(height);
    bytes[at + 7] = std::uint8_t(width >> 8);
    bytes[at + 8] = std::uint8_t(width);
    return bytes;
}

Bytes cut(const Bytes& bytes, std::size_t size)
{
    // size must not exceed bytes.size().
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
}

// Model input helpers, after model_input.h.
using namespace model_input;

// Appends the count low bytes of value, least significant first, as Input::take reads them: 512
// with count 4 gives 00 02 00 00.
void add(Bytes& b, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        b.push_back(std::uint8_t(value >> (8 * i)));
}

Bytes any_point(std::uint32_t index)
{
    // pick_point reads a Pick byte and two row bytes before ANY's three index bytes, so the row
    // bytes are present even though ANY ignores them.
    Bytes b{ANY, 0, 0};
    add(b, index, 3);
    return b;
}

Bytes row_point(Pick first_or_last, int row)
{
    Bytes b{std::uint8_t(first_or_last)};
    add(b, std::uint32_t(row), 2);
    return b;
}

Bytes end_point(int k)
{
    // pick_point reads k after the two row bytes: k below 4 picks points 0 to 3, otherwise point N
    // - 8 + k, so k = 7 picks the last point.
    return {END, 0, 0, std::uint8_t(k)};
}

Bytes op(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& part : parts)
        b.insert(b.end(), part.begin(), part.end());
    return b;
}

Bytes number(std::uint32_t value, int count)
{
    Bytes b;
    add(b, value, count);
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/jpeg");
    std::filesystem::create_directories(dir + "/model");

    const Bytes colour = jpeg({16, 16, 3});
    const Bytes progressive = jpeg({32, 24, 3, true});
    const Bytes text = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'};
    // The second frame header is inserted before the end-of-image marker, which is the file's last
    // two bytes.
    Bytes two_frames = cut(colour, colour.size() - 2);
    {
        const std::size_t at = marker(colour, 0xC0);
        // The segment length counts its own two bytes but not the marker, so the copy spans at to
        // at + 2 + length.
        const std::size_t length = std::size_t(colour[at + 2]) << 8 | colour[at + 3];
        two_frames.insert(two_frames.end(), colour.begin() + std::ptrdiff_t(at),
                          colour.begin() + std::ptrdiff_t(at + 2 + length));
        two_frames.insert(two_frames.end(), {0xFF, 0xD9});
    }
    Bytes precision_12 = colour;
    // The byte after the segment length is the sample precision.
    precision_12[marker(colour, 0xC0) + 4] = 12;
    const Bytes tables_only = [&] {
        // Everything before the frame header, so the file holds tables but no frame and no scan.
        Bytes b = cut(colour, marker(colour, 0xC0));  // SOI, JFIF, quantisation tables
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    }();

    // cut-after-scan-header ends at 0xDA + 14: a three-component scan header is 2 marker bytes
    // plus a length of 6 + 2 x 3 = 12.
    const struct {
        const char* name;
        Bytes bytes;
    } jpegs[] = {
        {"colour-16x16.jpg", colour},
        {"grey-16x8.jpg", jpeg({16, 8, 1})},
        {"cmyk-8x8.jpg", jpeg({8, 8, 4})},
        {"progressive-32x24.jpg", progressive},
        {"arithmetic-16x16.jpg", jpeg({16, 16, 3, false, true})},
        {"restarts-subsampled-33x17.jpg", jpeg({33, 17, 3, false, false, 1, true})},
        {"one-pixel.jpg", jpeg({1, 1, 3})},
        {"cut-in-half.jpg", cut(colour, colour.size() / 2)},
        {"cut-after-scan-header.jpg", cut(colour, marker(colour, 0xDA) + 14)},
        {"huge-38000x38000.jpg", declaring(colour, 0xC0, 38000, 38000)},
        {"huge-progressive-65500x65500.jpg", declaring(progressive, 0xC2, 65500, 65500)},
        {"zero-width.jpg", declaring(colour, 0xC0, 0, 16)},
        {"two-frames.jpg", two_frames},
        {"precision-12.jpg", precision_12},
        {"tables-only.jpg", tables_only},
        {"not-a-jpeg.txt", text},
        {"empty", {}},
    };
    for (const auto& j : jpegs)
        write_file(dir + "/jpeg/" + j.name, j.bytes);

    const std::uint32_t out_of_range = 512;
    // TEXTURE_INPUT makes the model target take the rest of the input as the texture: here a
    // flat-grey 512 x 512 subsampled JPEG.
    const Bytes small_texture = op({Bytes{TEXTURE, TEXTURE_INPUT}, jpeg({512, 512, 3, false, false, 0, true, true})});
    // Each entry is a mutation program: a kind byte, its operands, then point picks and
    // little-endian numbers; {SET, 1} with end_point(7) and 0xFFFFFFFF sets the last point's Y to
    // -1, and "valid" with no bytes leaves the generated model unchanged.
    const struct {
        const char* name;
        Bytes bytes;
    } models[] = {
        {"valid", {}},
        {"x-out-of-range", op({Bytes{SET, 0}, any_point(100), number(out_of_range, 4)})},
        {"z-nudged", op({Bytes{NUDGE, 2}, row_point(ROW_FIRST, 3), number(0x80, 1)})},
        {"y-out-of-range-last", op({Bytes{SET, 1}, end_point(7), number(0xFFFFFFFF, 4)})},
        {"rows-out-of-order", op({Bytes{COPY_ROW}, row_point(ROW_LAST, 5), row_point(ROW_FIRST, 2)})},
        {"shared-cell", op({Bytes{SHARE_CELL}, row_point(ROW_LAST, 10), row_point(ROW_FIRST, 10)})},
        {"point-0-alone-below", op({Bytes{SET, 1}, end_point(0), number(0, 4)})},
        {"point-0-alone-in-a-cell-of-the-next-row",
         op({Bytes{SET, 1}, end_point(0), number(0, 4), Bytes{SHARE_CELL}, end_point(0), end_point(1)})},
        {"point-0-moved-up-a-row", op({Bytes{COPY_ROW}, end_point(0), row_point(ROW_FIRST, 1)})},
        {"swap-rows", op({Bytes{SWAP}, row_point(ROW_FIRST, 4), row_point(ROW_LAST, 40)})},
        {"brightness", op({Bytes{BRIGHTNESS}, any_point(7), number(0xFFFFFFFF, 4)})},
        {"short-sy", op({Bytes{TRUNCATE, 1}, number(4000, 4)})},
        {"longer-sc", op({Bytes{LENGTHEN, 3, 6}})},
        {"no-sz", op({Bytes{REMOVE, 2}})},
        {"no-texture", op({Bytes{REMOVE, 4}})},
        {"grey-texture", op({Bytes{TEXTURE, TEXTURE_GREY}})},
        {"narrow-texture", op({Bytes{TEXTURE, TEXTURE_NARROW}})},
        {"cmyk-texture", op({Bytes{TEXTURE, TEXTURE_CMYK}})},
        {"cut-texture", op({Bytes{TRUNCATE, 4}, number(20000, 4)})},
        {"huge-texture", op({Bytes{TEXTURE, TEXTURE_HUGE}})},
        {"texture-from-input", small_texture},
    };
    for (const auto& m : models)
        write_file(dir + "/model/" + m.name, m.bytes);
    return 0;
}
