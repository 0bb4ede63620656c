#include "tests/support/test_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <random>

#include <jpeglib.h>
#ifdef _WIN32
#include <gtest/gtest.h>
#endif

#include "demo/scene/scene.h"

std::string make_temp_dir()
{
#ifdef _WIN32
    // A death test on Windows runs its test again in a new process, which must find
    // the same folder: the name comes from the test and the number of folders it
    // asked for, and a folder left by an earlier run is emptied.
    static std::string test;
    // count numbers the folders within one test and restarts at 0 when the test changes, so a
    // test's second folder ends in "-1" both in the first run and in the death test's rerun.
    static int count = 0;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
    if (name != test) {
        test = name;
        count = 0;
    }
    std::string leaf = "morvain-test-" + name + "-" + std::to_string(count++);
    std::replace(leaf.begin(), leaf.end(), '/', '-');  // parameterised tests' names
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / leaf;
    std::error_code error;
    // The folder is emptied first so that create_directory does not report it as already there and
    // trigger the abort.
    std::filesystem::remove_all(dir, error);
    if (!std::filesystem::create_directory(dir, error))
        std::abort();
    return dir.generic_string();  // forward slashes, as in the tests' expected messages
#else
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty falls back to /tmp, the same as an unset one.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvain-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
#endif
}

std::vector<std::uint8_t> encode_jpeg(const JpegOptions& o, std::span<const std::uint8_t> samples)
{
    // jpeg_mem_dest allocates the output buffer and sets size; the bytes are copied into the
    // vector and the buffer is released with free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(o.width);
    cinfo.image_height = JDIMENSION(o.height);
    cinfo.input_components = o.components;
    // Any component count other than 1 or 3 is encoded as CMYK.
    cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // jpeg_set_defaults picks YCbCr for RGB input; choosing RGB afterwards stores the samples
    // unconverted. jpeg_set_colorspace resets the sampling factors, so the override below must
    // come after it.
    if (o.components == 3 && o.rgb_space)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    // Without subsampling, every component gets factors of 1 by 1, so chroma stays at full
    // resolution.
    if (!o.subsampled)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    // jpeg_simple_progression builds its scan script from num_components, so it must follow the
    // colour space choice.
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = o.restart_rows;
    jpeg_start_compress(&cinfo, TRUE);
    for (int row = 0; row < o.height; ++row) {
        // samples holds rows of width x components bytes back to back. libjpeg takes a non-const
        // row pointer but only reads through it.
        JSAMPROW line = const_cast<JSAMPROW>(samples.data() + std::size_t(row) * std::size_t(o.width) * o.components);
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

void write_jpeg(const std::string& path, int width, int height, int components, std::span<const std::uint8_t> samples,
                bool rgb_space, int quality)
{
    // The other options keep their JpegOptions defaults.
    JpegOptions options{width, height, components};
    options.rgb_space = rgb_space;
    options.quality = quality;
    write_file(path, encode_jpeg(options, samples));
}

std::vector<std::string> list_folder(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorting makes results independent of the order in which the file system lists entries. A
    // folder that cannot be opened makes directory_iterator throw.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    // A missing or unreadable file gives an empty vector, the same as an empty file.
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
    // An empty file has no bytes to point at: fwrite must not see the null pointer.
    if (!file || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()))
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
    // Each span's bytes go out as they sit in memory, so the files carry this machine's byte
    // order; the four lengths are not checked against each other.
    for (const auto& f : files)
        write_file(dir + "/" + f.name,
                   {reinterpret_cast<const std::uint8_t*>(f.values.data()), f.values.size_bytes()});
}

void sort_rows_by_cell(TestModel& m, int keep_every)
{
    // A row is a run of equal consecutive y, and row counts runs, not y values.
    std::size_t start = 0;
    for (int row = 0; start < m.x.size(); ++row) {
        std::size_t end = start;
        while (end < m.x.size() && m.y[end] == m.y[start])
            ++end;
        // keep_every 0 sorts every run. Otherwise every keep_every-th run, counting from the
        // first, keeps its given order: 3 leaves runs 0, 3 and 6 unsorted.
        if (keep_every == 0 || row % keep_every != 0) {
            std::vector<std::size_t> at(end - start);
            for (std::size_t i = 0; i < at.size(); ++i)
                at[i] = start + i;
            std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
                return std::pair(m.x[a], m.z[a]) < std::pair(m.x[b], m.z[b]);
            });
            // The permutation reads from a copy because writing in place would overwrite points
            // not yet moved. y needs no move since it is equal across the run.
            const TestModel old = m;
            for (std::size_t i = 0; i < at.size(); ++i) {
                m.x[start + i] = old.x[at[i]];
                m.z[start + i] = old.z[at[i]];
                m.brightness[start + i] = old.brightness[at[i]];
            }
        }
        start = end;
    }
}

TestModel make_test_model(std::uint32_t seed)
{
    // About one row in eight is left empty; each other row holds a random number
    // of distinct cells from a random stretch of the grid, so that ties on x and
    // on z both occur. The last row takes what is left; row 0 stays empty, so
    // tests can move point 0 into a row of its own below the first.
    std::mt19937 random(seed);
    // stamp holds y + 1 of the last row that took each cell. A cell is taken for a row only if it
    // holds that row's stamp, so no clearing is needed between rows.
    std::vector<std::uint16_t> stamp(MODEL_SIDE * MODEL_SIDE, 0);
    TestModel m;
    for (int y = 1; y < MODEL_SIDE; ++y) {
        const int room = MODEL_POINTS - int(m.x.size());
        const int rows_left = MODEL_SIDE - y;
        if (room == 0 || (rows_left > 1 && random() % 8 == 0))
            continue;
        const int mean = room / rows_left;
        // Example: 1000 points left over 10 rows gives a mean of 100 and a count of 50 to 150,
        // capped by room.
        const int count = rows_left == 1 ? room : std::min(room, mean / 2 + int(random() % std::uint32_t(mean + 1)));
        // Rows under 4000 points draw from a 128 x 128 window, which crowds them so that x and z
        // values repeat.
        const int side = count < 4000 ? 128 : MODEL_SIDE;
        const int x0 = int(random() % std::uint32_t(MODEL_SIDE - side + 1));
        const int z0 = int(random() % std::uint32_t(MODEL_SIDE - side + 1));
        for (int i = 0; i < count;) {
            const int cx = x0 + int(random() % std::uint32_t(side));
            const int cz = z0 + int(random() % std::uint32_t(side));
            // A cell already in this row is drawn again without counting, so the row ends with
            // count distinct cells.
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

namespace {

// The stand-in cube: the shell of side 315 holds 6 x 315^2 - 12 x 315 + 8 =
// 591,578 points; 170 more on a grid inside it, in row 256, make the count.
constexpr int SIDE = 315;  // 6 x 315^2 - 12 x 315 + 8 = 591,578 points on the shell
constexpr int LOW = 256 - SIDE / 2 - 1;  // 99 .. 413
constexpr int HIGH = LOW + SIDE - 1;
constexpr int SHELL = 6 * SIDE * SIDE - 12 * SIDE + 8;
constexpr int PADDING = MODEL_POINTS - SHELL;  // 170, on a grid inside the shell in row 256
static_assert(PADDING >= 0 && PADDING <= 17 * 17);

}  // namespace

bool write_demo_assets(const std::string& dir, bool with_texture)
{
    std::vector<std::int32_t> xs, ys, zs, cs;
    xs.reserve(MODEL_POINTS);
    auto add = [&](int x, int y, int z) {
        xs.push_back(x);
        ys.push_back(y);
        zs.push_back(z);
        cs.push_back(160 + ((x ^ y ^ z) % 96));
    };
    for (int y = LOW; y <= HIGH; ++y) {
        const bool cap = y == LOW || y == HIGH;
        for (int x = LOW; x <= HIGH; ++x)
            for (int z = LOW; z <= HIGH; ++z)
                if (cap || x == LOW || x == HIGH || z == LOW || z == HIGH)
                    add(x, y, z);
        if (y == 256)
            for (int i = 0; i < PADDING; ++i)
                add(120 + (i % 17) * 10, y, 120 + (i / 17) * 10);
    }
    // Write failures abort inside write_model and write_jpeg, so false here means only a wrong
    // point count.
    if (int(xs.size()) != MODEL_POINTS)
        return false;
    write_model(dir, xs, ys, zs, cs);
    if (with_texture) {
        std::vector<std::uint8_t> rgb(MODEL_SIDE * MODEL_SIDE * 3);
        for (int y = 0; y < MODEL_SIDE; ++y) {
            for (int x = 0; x < MODEL_SIDE; ++x) {
                std::uint8_t* texel = &rgb[(y * MODEL_SIDE + x) * 3];
                texel[0] = std::uint8_t(x / 2);
                texel[1] = std::uint8_t(y / 2);
                texel[2] = std::uint8_t(255 - (x + y) / 4);
            }
        }
        // Same gradient at quality 92, encoded with the default YCbCr conversion since rgb_space
        // is false.
        write_jpeg(dir + "/txt3.jpg", MODEL_SIDE, MODEL_SIDE, 3, rgb, false, 92);
    }
    return true;
}

void remove_tree(const std::string& dir)
{
    // Errors are ignored, so a folder that is already gone is not a failure.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
