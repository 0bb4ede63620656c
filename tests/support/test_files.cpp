#include "tests/support/test_files.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>

#include <jpeglib.h>

#include "core/scene.h"

std::string make_temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvain-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

void write_jpeg(const std::string& path, int width, int height, int components, std::span<const std::uint8_t> samples,
                bool rgb_space, int quality)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    if (components == 3 && rgb_space)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int row = 0; row < height; ++row) {
        JSAMPROW line = const_cast<JSAMPROW>(samples.data() + std::size_t(row) * width * components);
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

void write_model(const std::string& dir, std::span<const std::int32_t> x, std::span<const std::int32_t> y,
                 std::span<const std::int32_t> z, std::span<const std::int32_t> brightness)
{
    const struct {
        const char* name;
        std::span<const std::int32_t> values;
    } files[] = {{"sx.jrc", x}, {"sy.jrc", y}, {"sz.jrc", z}, {"sc.jrc", brightness}};
    for (const auto& f : files)
        write_file(dir + "/" + f.name,
                   {reinterpret_cast<const std::uint8_t*>(f.values.data()), f.values.size_bytes()});
}

TestModel make_test_model(std::uint32_t seed)
{
    // About one row in eight is left empty; each other row holds a random number
    // of distinct cells from a random stretch of the grid, so that ties on x and
    // on z both occur. The last row takes what is left; row 0 stays empty, so
    // tests can move point 0 into a row of its own below the first.
    std::mt19937 random(seed);
    std::vector<std::uint16_t> stamp(MODEL_SIDE * MODEL_SIDE, 0);
    TestModel m;
    for (int y = 1; y < MODEL_SIDE; ++y) {
        const int room = MODEL_POINTS - int(m.x.size());
        const int rows_left = MODEL_SIDE - y;
        if (room == 0 || (rows_left > 1 && random() % 8 == 0))
            continue;
        const int mean = room / rows_left;
        const int count = rows_left == 1 ? room : std::min(room, mean / 2 + int(random() % std::uint32_t(mean + 1)));
        const int side = count < 4000 ? 128 : MODEL_SIDE;
        const int x0 = int(random() % std::uint32_t(MODEL_SIDE - side + 1));
        const int z0 = int(random() % std::uint32_t(MODEL_SIDE - side + 1));
        for (int i = 0; i < count;) {
            const int cx = x0 + int(random() % std::uint32_t(side));
            const int cz = z0 + int(random() % std::uint32_t(side));
            if (stamp[cx * MODEL_SIDE + cz] == y + 1)
                continue;
            stamp[cx * MODEL_SIDE + cz] = std::uint16_t(y + 1);
            m.x.push_back(cx);
            m.y.push_back(y);
            m.z.push_back(cz);
            m.brightness.push_back(int(random() % 300));
            ++i;
        }
    }
    return m;
}
