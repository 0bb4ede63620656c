#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "demo/scene/scene_variants.h"
#include "image/slots.h"
#include "tests/support/reference_scene.h"
#include "tests/support/test_files.h"
#include "tests/support/test_seed.h"

namespace {

TEST(Lighting, BrightnessScalesTheAveragedTexels)
{
    const Pixel white = 0xFFFFFFFF;
    const struct {
        Pixel t1, t2, t3;
        std::uint32_t brightness;
        Pixel lit;
    } cases[] = {
        {0xFF123456, 0xFF123456, 0xFF123456, 256, 0x00123456},  // 256 keeps the colour, alpha 0
        {0xFF123456, 0xFF123456, 0xFF123456, 0, 0x00000000},
        {0xFF806040, 0xFF806040, 0xFF806040, 128, 0x00403020},  // 128 halves
        {0x00010000, 0x00010000, 0x00000000, 256, 0x00000000},  // red 2/3 truncates to 0
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFEFEFE, 256, 0x00FEFEFE},  // 764/3 is 254
        {0xFF030000, 0xFF000300, 0xFF000003, 256, 0x00010101},  // each texel brings one channel
        {white, white, white, 257, 0x00FFFFFF},
        // Above 256 red and green keep their low bytes; blue spills into them.
        {white, white, white, 300, 0x002A2B2A},
        {white, white, white, 512, 0x00FEFFFE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene_lit_color(c.t1, c.t2, c.t3, c.brightness), c.lit)
            << std::hex << c.t1 << " " << c.t2 << " " << c.t3 << " b " << std::dec << c.brightness;
}

TEST(Lighting, TexelsComeFromTheThreePlanesAndRowEndsFromTheLastIndex)
{
    // A white texture but for the three texels of point 2 (x 10, y 20, z 30):
    // any other texel brings white in and spoils the exact result.
    std::vector<Pixel> texture(512 * 512, 0xFFFFFFFF);
    texture[20 * 512 + 10] = 0xFF030000;  // T(x, y)
    texture[30 * 512 + 10] = 0xFF000300;  // T(x, z)
    texture[20 * 512 + 30] = 0xFF000003;  // T(z, y)
    model_x.fill(0);
    model_y.fill(511);
    model_z.fill(0);
    model_color.fill(256);
    const int points[][3] = {{1, 5, 1}, {2, 5, 2}, {10, 20, 30}, {3, 20, 3}};
    for (int i = 0; i < 4; ++i) {
        model_x[i] = points[i][0];
        model_y[i] = points[i][1];
        model_z[i] = points[i][2];
    }
    row_end.fill(7);  // lighting leaves it alone; finding the rows fills every entry
    scene_light(texture.data());
    EXPECT_EQ(model_color[2], 0x00010101u);
    EXPECT_EQ(model_color[0], 0x00FFFFFFu);
    EXPECT_EQ(row_end[6], 7);
    scene_find_rows();
    EXPECT_EQ(row_end[5], 1);
    EXPECT_EQ(row_end[20], 3);
    EXPECT_EQ(row_end[6], 0);
    EXPECT_EQ(row_end[511], MODEL_POINTS - 1);
}

// Each row ends at the last index of its points, whatever their run's length and
// wherever it starts; rows without points end at 0.
TEST(Rows, EachRowEndsAtItsLastIndex)
{
    const std::uint32_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 random(seed);
    std::vector<std::int32_t> y;
    for (int row = 0; row < 40; ++row)
        y.insert(y.end(), std::size_t(row + 1), row);
    for (int row = 40; row < MODEL_SIDE; ++row)
        y.insert(y.end(), std::size_t(random() % 41), row);
    for (const std::size_t n : {y.size(), y.size() - 1, y.size() - 17, std::size_t(33), std::size_t(1), std::size_t(0)}) {
        const std::span<const std::int32_t> part(y.data(), n);
        std::array<std::int32_t, MODEL_SIDE> expected{};
        for (std::size_t i = 0; i < n; ++i)
            expected[part[i]] = std::int32_t(i);
        std::array<std::int32_t, MODEL_SIDE> ends;
        ends.fill(-1);
        scene_row_ends(part, ends);
        EXPECT_EQ(ends, expected) << n << " points";
    }
}

// The model's length is fixed: the vector loops' last partial block is the one
// length this test reaches, and it must have one.
static_assert(MODEL_POINTS % 8 != 0);

TEST(Lighting, VectorVariantsMatchTheFormula)
{
    const std::uint32_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 random(seed);
    std::vector<Pixel> texture(512 * 512);
    for (Pixel& t : texture)
        t = random();
    for (int i = 0; i < MODEL_POINTS; ++i) {
        model_x[i] = int(random() % 512);
        model_y[i] = int(random() % 512);
        model_z[i] = int(random() % 512);
        // Mostly the usual range, but every brightness the files can hold occurs.
        model_color[i] = i % 4 ? random() % 513 : random();
    }
    const std::vector<std::uint32_t> brightness(model_color.begin(), model_color.end());
    scene_light_scalar(texture.data());
    const std::vector<std::uint32_t> expected(model_color.begin(), model_color.end());
    for (const SceneLightVariant& variant : scene_light_variants().subspan(1)) {
        if (!cpu_supports(variant.level))
            continue;
        SCOPED_TRACE(variant.name);
        std::copy(brightness.begin(), brightness.end(), model_color.begin());
        variant.run(texture.data());
        for (int i = 0; i < MODEL_POINTS; ++i)
            ASSERT_EQ(model_color[i], expected[i]) << "point " << i << " brightness " << brightness[i];
    }
}

struct Cell {
    int x, z;
    bool operator==(const Cell&) const = default;
};

std::vector<Cell> cells(const OrderedPoints& list, int from, int to)
{
    std::vector<Cell> out;
    for (int k = from; k <= to; ++k)
        out.push_back({list.xc[k] + 256, list.zc[k] + 256});
    return out;
}

TEST(Ordering, FourOrdersWithTheirTies)
{
    row_end.fill(0);
    // Row 3 holds only point 0: it reads as empty and point 0 is ordered with
    // row 7. Row 9 holds a single point.
    const Cell points[] = {{2, 1}, {3, 5}, {1, 9}, {3, 2}, {1, 1}, {0, 9}, {2, 9}, {100, 200}};
    const int rows[] = {3, 7, 7, 7, 7, 7, 7, 9};
    for (int i = 0; i < 8; ++i) {
        model_x[i] = points[i].x;
        model_z[i] = points[i].z;
        model_color[i] = 0x00000100 + std::uint32_t(i);
        row_end[rows[i]] = i;
    }
    scene_order();

    const std::vector<Cell> x_asc = {{0, 9}, {1, 1}, {1, 9}, {2, 1}, {2, 9}, {3, 2}, {3, 5}};
    const std::vector<Cell> z_desc = {{0, 9}, {1, 9}, {2, 9}, {3, 5}, {3, 2}, {1, 1}, {2, 1}};
    EXPECT_EQ(cells(order_x_asc, 0, 6), x_asc);
    EXPECT_EQ(cells(order_z_desc, 0, 6), z_desc);
    EXPECT_EQ(cells(order_x_desc, 0, 6), std::vector<Cell>(x_asc.rbegin(), x_asc.rend()));
    EXPECT_EQ(cells(order_z_asc, 0, 6), std::vector<Cell>(z_desc.rbegin(), z_desc.rend()));
    EXPECT_EQ(order_x_asc.color[3], 0x00000100u);  // point 0 went with its cell
    for (const OrderedPoints* list : {&order_x_asc, &order_z_desc, &order_x_desc, &order_z_asc}) {
        EXPECT_EQ(cells(*list, 7, 7), (std::vector<Cell>{{100, 200}}));
        EXPECT_EQ(list->color[7], 0x00000107u);
    }
}

// The grid sweeps written out literally are the reference for every valid model.
TEST(Ordering, MatchesTheLiteralSweepsOnRandomModels)
{
    static OrderedPoints x_asc, z_desc, x_desc, z_asc;
    for (std::uint32_t seed : {1u, 2u})
        for (const bool sorted_rows : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (sorted_rows ? ", most rows in x-then-z order" : ""));
            TestModel m = make_test_model(seed);
            if (sorted_rows)
                sort_rows_by_cell(m, 3);
            std::copy(m.x.begin(), m.x.end(), model_x.begin());
            std::copy(m.y.begin(), m.y.end(), model_y.begin());
            std::copy(m.z.begin(), m.z.end(), model_z.begin());
            row_end.fill(0);
            for (int i = 0; i < MODEL_POINTS; ++i) {
                model_color[i] = std::uint32_t(i) * 2654435761u;
                row_end[model_y[i]] = i;
            }
            scene_order();
            reference_order(x_asc, z_desc, x_desc, z_asc);
            const std::pair<const OrderedPoints*, const OrderedPoints*> pairs[] = {
                {&order_x_asc, &x_asc}, {&order_z_desc, &z_desc}, {&order_x_desc, &x_desc}, {&order_z_asc, &z_asc}};
            for (const auto& [fast, literal] : pairs) {
                ASSERT_EQ(fast->zc, literal->zc);
                ASSERT_EQ(fast->xc, literal->xc);
                ASSERT_EQ(fast->color, literal->color);
            }
        }
}

class PrepareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slot_reset_all();
        const TestModel m = make_test_model(7);
        write_model(dir, m.x, m.y, m.z, m.brightness);
    }
    void write_texture(int width, int height)
    {
        std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = std::uint8_t(i * 13 >> 4);
        write_jpeg(dir + "/txt3.jpg", width, height, 3, rgb, false, 90);
    }
    void TearDown() override { remove_tree(dir); }
    std::string dir = make_temp_dir();
};

TEST_F(PrepareTest, PreparesTheListsAndGivesTheTextureSlotBack)
{
    write_texture(512, 512);
    scene_prepare(dir.c_str());
    EXPECT_EQ(slot_is_empty(1), 1);
    for (const OrderedPoints* list : {&order_x_asc, &order_z_desc, &order_x_desc, &order_z_asc})
        for (Pixel c : list->color)
            ASSERT_EQ(c >> 24, 0u);
    int last = 0;
    for (int y = 0; y < MODEL_SIDE; ++y)
        last = std::max(last, row_end[y]);
    EXPECT_EQ(last, MODEL_POINTS - 1);
}

// Each side on its own: a texture wrong in one side only is refused for its size,
// not for exceeding the loader's limits or not at all.
TEST_F(PrepareTest, RefusesATextureOfAnotherSize)
{
    const struct {
        int width, height;
    } cases[] = {{256, 512}, {512, 511}, {512, 513}, {513, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        write_texture(c.width, c.height);
        const std::string line = "\"" + dir + "/txt3.jpg\" is " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height) + " pixels; the texture must be 512 x 512";
#if GTEST_HAS_DEATH_TEST  // not under node: WebAssembly cannot fork
        EXPECT_EXIT(scene_prepare(dir.c_str()), ::testing::ExitedWithCode(1), "^" + line + "\n$");
#endif
        char message[1024] = "";
        EXPECT_EQ(scene_try_prepare(dir.c_str(), message), 0);
        EXPECT_EQ(std::string(message), line);
        EXPECT_EQ(slot_is_empty(1), 1);
    }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)  // fifos, symbolic links and POSIX paths: checked on Linux
// Files that are no whole input: each refused with one line that names the file
// and the cause, before anything is drawn; the texture slot is left empty.
TEST_F(PrepareTest, RefusesDamagedAndNonRegularFilesWithOneLineNamingThem)
{
    write_texture(512, 512);
    const std::vector<std::uint8_t> texture = read_file(dir + "/txt3.jpg");
    const auto cut = [&](std::size_t percent) {
        return [&texture, percent](const std::string& path) {
            write_file(path, std::span(texture).first(texture.size() * percent / 100));
        };
    };
    // The same file declaring 16384 x 32768: 1.5 GiB of samples to decode, were
    // the size not refused from the header.
    std::vector<std::uint8_t> huge = texture;
    const std::uint8_t sof0[] = {0xFF, 0xC0};
    const std::size_t sof = std::size_t(std::search(huge.begin(), huge.end(), std::begin(sof0), std::end(sof0)) - huge.begin());
    ASSERT_LT(sof + 9, huge.size());
    huge[sof + 5] = 32768 >> 8;  // height, then width, big-endian
    huge[sof + 6] = 0;
    huge[sof + 7] = 16384 >> 8;
    huge[sof + 8] = 0;

    // Damage libjpeg only warns about, decoding on: an end marker in the middle of
    // the data, and stray bytes after the first segment (SOI, then APP0 and its length).
    std::vector<std::uint8_t> ended_early(texture.begin(), texture.begin() + std::ptrdiff_t(texture.size() / 2));
    ended_early.insert(ended_early.end(), {0xFF, 0xD9});
    std::vector<std::uint8_t> stray = texture;
    ASSERT_EQ(stray[3], 0xE0);
    stray.insert(stray.begin() + 4 + (stray[4] << 8 | stray[5]), {0x01, 0x02, 0x03});

    const std::string cant_open = "can't open \"%\" for reading: ";
    const struct {
        const char* what;
        const char* file;
        std::function<void(const std::string&)> make;
        std::string line;  // % stands for the file's path
    } cases[] = {
        {"texture cut at 10 %", "txt3.jpg", cut(10), "\"%\" is cut short: Premature end of JPEG file"},
        {"texture cut at 50 %", "txt3.jpg", cut(50), "\"%\" is cut short: Premature end of JPEG file"},
        {"texture cut within its header", "txt3.jpg", [&](const std::string& p) { write_file(p, std::span(texture).first(100)); },
         "\"%\" is cut short: Premature end of JPEG file"},
        {"texture with an end marker in its middle", "txt3.jpg", [&](const std::string& p) { write_file(p, ended_early); },
         "\"%\" is damaged: Corrupt JPEG data: premature end of data segment"},
        {"texture with stray bytes after its first segment", "txt3.jpg", [&](const std::string& p) { write_file(p, stray); },
         "\"%\" is damaged: Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        {"empty texture", "txt3.jpg", [](const std::string& p) { write_file(p, {}); },
         "can't decode \"%\": Empty input file"},
        {"texture declaring 16384 x 32768", "txt3.jpg", [&](const std::string& p) { write_file(p, huge); },
         "\"%\" is 16384 x 32768 pixels; the texture must be 512 x 512"},
        {"folder as the texture", "txt3.jpg", [](const std::string& p) { mkdir(p.c_str(), 0755); },
         cant_open + "it is a folder, not a file"},
        {"folder as a model file", "sx.jrc", [](const std::string& p) { mkdir(p.c_str(), 0755); },
         cant_open + "it is a folder, not a file"},
        {"FIFO without a writer", "sy.jrc", [](const std::string& p) { mkfifo(p.c_str(), 0644); },
         cant_open + "it is a FIFO (named pipe), not a file"},
        {"device", "sc.jrc", [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
         cant_open + "it is a device, not a file"},
        {"FIFO as the texture", "txt3.jpg", [](const std::string& p) { mkfifo(p.c_str(), 0644); },
         cant_open + "it is a FIFO (named pipe), not a file"},
        {"missing model file", "sz.jrc", [](const std::string&) {}, cant_open + "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The valid files, linked into a folder of the case's own, but for the case's file.
        const std::string folder = make_temp_dir();
        for (const char* name : {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"})
            if (std::string(name) != c.file) {
                ASSERT_EQ(symlink((dir + "/" + name).c_str(), (folder + "/" + name).c_str()), 0);
            }
        const std::string path = folder + "/" + c.file;
        c.make(path);
        std::string line = c.line;
        line.replace(line.find('%'), 1, path);

        char message[8192] = "";
        slot_alloc(1, 4, 4);
        EXPECT_EQ(scene_try_prepare(folder.c_str(), message), 0);
        EXPECT_EQ(std::string(message), line);
        EXPECT_EQ(slot_is_empty(1), 1);
        // Exactly that line: no warning of libjpeg's besides.
#if GTEST_HAS_DEATH_TEST
        EXPECT_EXIT(scene_prepare(folder.c_str()), ::testing::ExitedWithCode(1), ::testing::Eq(line + "\n"));
#endif
        remove_tree(folder);
    }
}

// A folder name near the system's path limit: the model's paths must not be
// cut to the names of other files ("sx.jr", "txt3.") that would then be read.
TEST(PrepareLongPaths, APathTooLongIsRefusedNotCutToAnotherFile)
{
    const std::string base = make_temp_dir();
    std::string dir = base;
    while (dir.size() < 4089) {
        dir += '/';
        dir.append(std::min<std::size_t>(200, 4089 - dir.size()), 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir.size();
    }
    ASSERT_EQ(dir.size(), 4089u);
    // A valid set under the cut names (the full ones are too long to create).
    ASSERT_TRUE(write_demo_assets(base));
    for (const char* name : {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"}) {
        const std::string cut = (dir + "/" + name).substr(0, 4095);
        ASSERT_EQ(rename((base + "/" + name).c_str(), cut.c_str()), 0) << name;
    }
    char message[16384] = "";
    EXPECT_EQ(scene_try_prepare(dir.c_str(), message), 0);
    EXPECT_EQ(std::string(message), "can't open \"" + dir + "/sx.jrc\" for reading: File name too long");
    remove_tree(base);
}
#endif

}  // namespace
