// The stand-in model follows the model files' rules: 591,748 points, coordinates
// 0 to 511, y never decreasing, one point per (x, z) cell in each row.
#include "demo_assets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "core/scene.h"

namespace {

constexpr int SIDE = 315;  // 6 x 315^2 - 12 x 315 + 8 = 591,578 points on the shell
constexpr int LOW = 256 - SIDE / 2 - 1;  // 99 .. 413
constexpr int HIGH = LOW + SIDE - 1;
// Two full caps of SIDE^2 cells, plus SIDE - 2 rows holding only the square's rim of 4 x SIDE - 4
// cells each, give 6 x SIDE^2 - 12 x SIDE + 8.
constexpr int SHELL = 6 * SIDE * SIDE - 12 * SIDE + 8;
constexpr int PADDING = MODEL_POINTS - SHELL;  // 170, on a grid inside the shell in row 256
static_assert(PADDING >= 0 && PADDING <= 17 * 17);

// Writes the values as raw 4-byte integers. Returns false when the file cannot be opened, a write
// comes up short or closing fails; once opened, the file is closed in every case.
bool write_ints(const std::string& path, const std::vector<std::int32_t>& values)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Little-endian on this machine, as the files are.
    const bool ok = std::fwrite(values.data(), 4, values.size(), file) == values.size();
    return std::fclose(file) == 0 && ok;
}

bool write_texture(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = MODEL_SIDE;
    cinfo.image_height = MODEL_SIDE;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(MODEL_SIDE * 3);
    for (int y = 0; y < MODEL_SIDE; ++y) {
        for (int x = 0; x < MODEL_SIDE; ++x) {
            // With x and y below 512, red and green each run from 0 to 255 and blue falls from 255
            // to 0 along the diagonal, so no channel leaves its byte.
            row[x * 3 + 0] = JSAMPLE(x / 2);
            row[x * 3 + 1] = JSAMPLE(y / 2);
            row[x * 3 + 2] = JSAMPLE(255 - (x + y) / 4);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

}  // namespace

// Rows are laid down in increasing y, so y never decreases. Nothing is written when the count
// differs from MODEL_POINTS, and the first file that fails stops the rest.
bool write_demo_assets(const std::string& dir, bool with_texture)
{
    std::vector<std::int32_t> xs, ys, zs, cs;
    xs.reserve(MODEL_POINTS);
    auto add = [&](int x, int y, int z) {
        xs.push_back(x);
        ys.push_back(y);
        zs.push_back(z);
        // x ^ y ^ z is never negative here, so the brightness stays within 160 to 255.
        cs.push_back(160 + ((x ^ y ^ z) % 96));
    };
    for (int y = LOW; y <= HIGH; ++y) {
        const bool cap = y == LOW || y == HIGH;
        for (int x = LOW; x <= HIGH; ++x)
            for (int z = LOW; z <= HIGH; ++z)
                if (cap || x == LOW || x == HIGH || z == LOW || z == HIGH)
                    add(x, y, z);
        // Row 256 is not a cap, so it holds only the rim. The padding grid, between 120 and 280 on
        // x and z, takes cells that no shell point uses.
        if (y == 256)
            for (int i = 0; i < PADDING; ++i)
                add(120 + (i % 17) * 10, y, 120 + (i / 17) * 10);
    }
    if (int(xs.size()) != MODEL_POINTS)
        return false;
    return write_ints(dir + "/sx.jrc", xs) && write_ints(dir + "/sy.jrc", ys) && write_ints(dir + "/sz.jrc", zs) &&
           write_ints(dir + "/sc.jrc", cs) && (!with_texture || write_texture(dir + "/txt3.jpg"));
}

std::string make_temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvain-XXXXXX").string();
    // mkdtemp fills in the six X's in place; an empty string means no folder was made.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void remove_tree(const std::string& dir)
{
    // Errors are swallowed, so a folder that is already gone is not a failure.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
