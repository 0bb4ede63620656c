/*
 * Checks the scene renderer against fixed expectations and against the reference renderer in the
 * test support code. Each point of the four ordered lists is drawn as two side-by-side pixels: the
 * column comes from the point's rotated zc and xc, and the canvas row is its model row plus the
 * vertical offset. row_end says which list positions belong to each row. The fixture owns canvas
 * slot 0 and the shared globals, and puts back the picked draw run when a test ends. The run tests
 * call each draw variant directly, on plain buffers and on buffers that end against guarded pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "demo/scene/scene_variants.h"
#include "image/slots.h"
#include "tests/support/guard_pages.h"
#include "tests/support/reference_scene.h"
#include "tests/support/test_seed.h"

namespace {

constexpr int W = 640;
constexpr int H = 480;
// Any pixel that differs from this value counts as drawn, so test colours must avoid it; SetUp's
// two filler points use it so they stay invisible.
constexpr Pixel FILL = 0xDEADBEEF;
// The lists are in the order the quarters of the turn pick them: QuarterOfTheTurnPicksTheList
// gives list i the colour i + 1.
OrderedPoints* const lists[] = {&order_x_asc, &order_z_desc, &order_x_desc, &order_z_asc};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        build_trig_tables();
        row_end.fill(0);
        slot_reset_all();
        slot_alloc(0, W, H);
        std::fill_n(canvas(), W * H, FILL);
        // Row 2 holds positions 0 and 1, drawn in the fill colour (it lies above
        // the canvas but for the tests that move top_y): the test points start at
        // position 2, after the cursor has passed that row.
        row_end[2] = 1;
        for (int k = 0; k < 2; ++k)
            put(k, 0, 0, FILL);
    }
    void TearDown() override
    {
        slot_free(0);
        // EveryVariantMatchesTheLiteralLoop installs each variant in turn; putting back the
        // program's own pick keeps later tests on the usual path.
        scene_use_draw_run(scene_picked_draw_run());
    }

    // Slot 0 is the canvas allocated in SetUp, W pixels to a row, so pixel (x, y) is at y * W + x.
    static Pixel* canvas() { return image_slots[0].pixels; }

    // The same point at one position of all four lists.
    static void put(int position, int zc, int xc, Pixel colour)
    {
        // Writing all four lists means the result does not depend on which list the angle picks.
        for (OrderedPoints* list : lists) {
            list->zc[position] = std::int16_t(zc);
            list->xc[position] = std::int16_t(xc);
            list->color[position] = colour;
        }
    }

    // Columns of canvas row y that differ from the fill.
    static std::vector<int> drawn_columns(int y)
    {
        std::vector<int> columns;
        for (int x = 0; x < W; ++x)
            if (canvas()[y * W + x] != FILL)
                columns.push_back(x);
        return columns;
    }
};

TEST_F(RenderTest, ColumnOfAPointAtTellingAngles)
{
    const struct {
        // With center_x 320 at angle 0, the column is 320 + zc. At 2048 it follows xc, so 255
        // gives 574. At 4096 the sign flips, and rounding down in the shift puts zc 1 on 319 and
        // zc -1 on 320. Each point yields pixels at column and column + 1.
        int angle, zc, xc, column;  // column -1000: dropped
    } cases[] = {
        {0, 5, 77, 325},      {0, -256, 255, 64},   {1, -1, 0, 319},      // -65535 >> 16 is -1, not 0
        {2048, 0, 1, 320},    {2048, 0, 0, 320},    {2048, 0, -1, 319},   {2048, 0, 255, 574},
        {4096, 1, 0, 319},    {4096, -1, 0, 320},   {1024, 255, 255, -1000}, // column 680
        {1024, -256, -256, -1000},                                            // column -43
    };
    for (const auto& c : cases) {
        std::fill_n(canvas(), W * H, FILL);
        row_end[40] = 2;
        put(2, c.zc, c.xc, 0x00ABCDEF);
        // Model row 40 plus the offset -21 puts the point on canvas row 19; the angle goes where
        // the time in milliseconds would.
        scene_render(0, 320, -21, c.angle);
        const std::vector<int> expected =
            c.column == -1000 ? std::vector<int>{} : std::vector<int>{c.column, c.column + 1};
        EXPECT_EQ(drawn_columns(19), expected) << "angle " << c.angle << " zc " << c.zc << " xc " << c.xc;
    }
}

TEST_F(RenderTest, ClipsPointsWholeAtTheCanvasEdges)
{
    const struct {
        int column;
        std::vector<int> drawn;
    } columns[] = {{-1, {}}, {0, {0, 1}}, {W - 2, {W - 2, W - 1}}, {W - 1, {}}};
    row_end[40] = 2;
    put(2, 0, 0, 0x00ABCDEF);
    for (const auto& c : columns) {
        std::fill_n(canvas(), W * H, FILL);
        scene_render(0, c.column, -21, 0);  // at angle 0 the column is center_x + zc
        EXPECT_EQ(drawn_columns(19), c.drawn) << c.column;
    }

    const struct {
        int y;
        bool drawn;
    } rows[] = {{-1, false}, {0, true}, {H - 1, true}, {H, false}};
    for (const auto& r : rows) {
        std::fill_n(canvas(), W * H, FILL);
        // The offset r.y - 40 moves model row 40 onto canvas row r.y; rows -1 and H lie off the
        // canvas.
        scene_render(0, 320, r.y - 40, 0);
        int changed = 0;
        for (int i = 0; i < W * H; ++i)
            changed += canvas()[i] != FILL;
        EXPECT_EQ(changed, r.drawn ? 2 : 0) << "canvas row " << r.y;
        if (r.drawn) {
            EXPECT_EQ(drawn_columns(r.y), (std::vector<int>{320, 321}));
        }
    }
}

TEST_F(RenderTest, QuarterOfTheTurnPicksTheList)
{
    row_end[40] = 2;
    const Pixel colours[] = {0x00000001, 0x00000002, 0x00000003, 0x00000004};
    for (int i = 0; i < 4; ++i) {
        lists[i]->zc[2] = lists[i]->xc[2] = 0;
        lists[i]->color[2] = colours[i];
    }
    // The turn spans 8192 ms. The first list serves 7168 through 1023, and each later list serves
    // the next quarter. Times outside 0 to 8191 wrap: 9216 picks the second list, -1 the first,
    // and -5120 the third.
    const struct {
        int time_ms;
        Pixel colour;
    } cases[] = {
        {0, 1},       {1023, 1},  {1024, 2},  {3071, 2},    {3072, 3},  {5119, 3}, {5120, 4},
        {7167, 4},    {7168, 1},  {8191, 1},  {8192 + 1024, 2}, {-1, 1}, {-8192 + 3072, 3},
    };
    for (const auto& c : cases) {
        scene_render(0, 320, -21, c.time_ms);
        EXPECT_EQ(canvas()[19 * W + 320], c.colour) << c.time_ms;
    }
}

TEST_F(RenderTest, CursorWalksRowsAsTheirEndsSay)
{
    // Row 10 (canvas row -11) holds 2..4 and is passed over; row 30 holds 5..6;
    // row 31's end lies below the cursor, so it draws nothing; rows between are empty.
    row_end[10] = 4;
    row_end[30] = 6;
    row_end[31] = 5;
    for (int k = 2; k <= 6; ++k)
        put(k, k * 10, 0, 0x00000100 + Pixel(k));
    // Offset -21 puts row 30 on canvas row 9; at angle 0, positions 5 and 6 land on columns 100 +
    // 50 and 100 + 60.
    scene_render(0, 100, -21, 0);
    EXPECT_EQ(drawn_columns(9), (std::vector<int>{150, 151, 160, 161}));
    EXPECT_EQ(canvas()[9 * W + 150], 0x00000105u);
    EXPECT_TRUE(drawn_columns(10).empty());
    int changed = 0;
    for (int i = 0; i < W * H; ++i)
        changed += canvas()[i] != FILL;
    EXPECT_EQ(changed, 4);
}

TEST_F(RenderTest, PointZeroAloneInTheLowestRowIsDrawnWithTheNextRow)
{
    // Clearing row_end also drops SetUp's row 2, so positions 0 and 1 become real points in this
    // test.
    row_end.fill(0);
    row_end[25] = 0;  // point 0 alone in row 25: reads as empty
    row_end[40] = 2;
    put(0, -10, 0, 0x00000A00);
    put(1, 0, 0, 0x00000B00);
    put(2, 10, 0, 0x00000C00);
    // Row 40 now draws positions 0 through 2: zc -10, 0 and 10 give columns 310, 320 and 330 on
    // canvas row 19.
    scene_render(0, 320, -21, 0);
    EXPECT_TRUE(drawn_columns(4).empty());
    EXPECT_EQ(drawn_columns(19), (std::vector<int>{310, 311, 320, 321, 330, 331}));
}

TEST_F(RenderTest, LaterPointsCoverEarlierOnesAndFramesNeverClear)
{
    row_end[40] = 4;
    put(2, 0, 0, 0x00000001);
    put(3, 1, 0, 0x00000002);  // covers pixel 321
    put(4, 0, 0, 0x00000003);  // covers 320 and 321 again
    scene_render(0, 320, -21, 0);
    EXPECT_EQ(canvas()[19 * W + 320], 3u);
    EXPECT_EQ(canvas()[19 * W + 321], 3u);
    EXPECT_EQ(canvas()[19 * W + 322], 2u);

    // A frame at another angle leaves what it does not reach.
    scene_render(0, 320, -21, 2048);
    EXPECT_EQ(canvas()[19 * W + 322], 2u);
    const std::vector<Pixel> before(canvas(), canvas() + W * H);
    // Drawing the same frame twice must change nothing: the renderer only overwrites pixels and
    // never clears.
    scene_render(0, 320, -21, 2048);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), canvas()));
}

// Random lists with columns spilling past both edges, drawn through every
// variant of the inner loop, must match the literal loop pixel for pixel.
TEST_F(RenderTest, EveryVariantMatchesTheLiteralLoop)
{
    const std::uint32_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 random(seed);
    row_end.fill(0);
    // end tracks the last position used so far. About four rows in five get 1 to 300 more points,
    // until roughly 60000 positions are filled; the other rows stay at 0 and read as empty.
    int end = -1;
    for (int r = 0; r < MODEL_SIDE && end < 60000; ++r)
        if (random() % 5)
            row_end[r] = end += 1 + int(random() % 300);
    for (OrderedPoints* list : lists) {
        for (int k = 0; k <= end; ++k) {
            list->zc[k] = std::int16_t(int(random() % 600) - 300);
            list->xc[k] = std::int16_t(int(random() % 600) - 300);
            list->color[k] = random();
        }
    }
    std::vector<Pixel> expected(W * H);
    // The times cover the first and last millisecond of each quarter, plus a negative time.
    const int times[] = {0, 1, 511, 1023, 1024, 2048, 3071, 3072, 4096, 5119, 5120, 6000, 7167, 7168, 8191, -5};
    for (const SceneDrawVariant& path : scene_draw_variants()) {
        if (!cpu_supports(path.level)) {
            std::printf("skipping %s: not on this CPU\n", path.name);
            continue;
        }
        scene_use_draw_run(path.run);
        for (int t : times) {
            // A new random fill for each frame means pixels left from the previous frame cannot
            // match by chance.
            const Pixel fill = random();
            std::fill(expected.begin(), expected.end(), fill);
            std::fill_n(canvas(), W * H, fill);
            reference_render(expected.data(), W, H, 320, -21, t);
            scene_render(0, 320, -21, t);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), canvas())) << path.name << " at " << t;
        }
    }
}

TEST(RenderRun, VariantsMatchScalarOnEveryRunLength)
{
    const std::uint32_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 random(seed);
    build_trig_tables();
    constexpr int N = 200;
    std::vector<std::int16_t> zc(N), xc(N);
    std::vector<Pixel> colour(N);
    for (const SceneDrawVariant& path : scene_draw_variants()) {
        if (!cpu_supports(path.level))
            continue;
        for (int count = 0; count <= N; ++count) {
            for (int k = 0; k < count; ++k) {
                zc[k] = std::int16_t(int(random() % 80) - 40);
                xc[k] = std::int16_t(int(random() % 80) - 40);
                colour[k] = random();
            }
            const int width = 2 + int(random() % 70);  // narrow rows clip often
            const int a = int(random() % 8192);
            std::vector<Pixel> expected(width, 7), actual(width, 7);
            // Both rows start at 7, so pixels that are left alone must also agree. Counts 0 to 200
            // reach every length of a last partial block against every vector width.
            scene_draw_run_scalar(expected.data(), width, width / 2, sin_table[a], cos_table[a], zc.data(), xc.data(),
                                  colour.data(), count);
            path.run(actual.data(), width, width / 2, sin_table[a], cos_table[a], zc.data(), xc.data(), colour.data(),
                     count);
            ASSERT_EQ(expected, actual) << path.name << " count " << count << " width " << width;
        }
    }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)  // the same code everywhere: guarded pages on Linux tell enough
// Runs whose three arrays end against an unmapped page, drawn into a row that ends
// against one too: a last partial block reads no point past the run's count and
// writes nothing past the row.
TEST(RenderRun, NoVariantTouchesMemoryPastItsRun)
{
    const std::uint32_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 random(seed);
    build_trig_tables();
    GuardedPage pages[4];
    for (GuardedPage& page : pages) {
        page = guarded_page_alloc();
        ASSERT_NE(page.data, nullptr);
    }
    const std::size_t size = pages[0].size;
    constexpr int WIDTH = 60;
    // The row's last pixel is the last word of the fourth page, so any write past WIDTH leaves the
    // mapped page.
    auto* const row = reinterpret_cast<Pixel*>(pages[3].data + size) - WIDTH;
    for (const SceneDrawVariant& path : scene_draw_variants()) {
        if (!cpu_supports(path.level))
            continue;
        for (int count = 0; count <= 25; ++count) {
            // Each array is placed so that it ends at its page's end; reading element count runs
            // into the unmapped page.
            auto* const zc = reinterpret_cast<std::int16_t*>(pages[0].data + size) - count;
            auto* const xc = reinterpret_cast<std::int16_t*>(pages[1].data + size) - count;
            auto* const colour = reinterpret_cast<Pixel*>(pages[2].data + size) - count;
            for (int k = 0; k < count; ++k) {
                zc[k] = std::int16_t(int(random() % 80) - 40);
                xc[k] = std::int16_t(int(random() % 80) - 40);
                colour[k] = random();
            }
            const int a = int(random() % 8192);
            std::vector<Pixel> expected(WIDTH, 7);
            std::fill_n(row, WIDTH, 7);
            scene_draw_run_scalar(expected.data(), WIDTH, WIDTH / 2, sin_table[a], cos_table[a], zc, xc, colour, count);
            path.run(row, WIDTH, WIDTH / 2, sin_table[a], cos_table[a], zc, xc, colour, count);
            // Matching the scalar result shows the variant draws the same pixels even when it
            // cannot overrun its buffers.
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), row)) << path.name << " count " << count;
        }
    }
    for (const GuardedPage& page : pages)
        guarded_page_free(page);
}
#endif

}  // namespace
