/*
 * Tests the check that a point model keeps to the lattice rules, and the loading that runs it.
 * Each case copies a valid generated model, changes a few values and copies it into the scene's
 * global arrays with load. It then expects scene_check_model to return 1, or 0 with one exact
 * message line, and scene_check_points on the same arrays to agree word for word. ModelFilesTest
 * writes a model and a grey texture to a fresh temporary directory before each test and deletes it
 * afterwards. Its cases expect scene_prepare to exit with code 1 printing the same line that
 * scene_try_prepare returns, leaving texture slot 1 empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "image/slots.h"
#include "tests/support/test_files.h"

namespace {

#if GTEST_HAS_DEATH_TEST
using ::testing::ExitedWithCode;
#endif

// Copies the test model into the global coordinate arrays that scene_check_model reads; each axis
// of m must hold no more values than the matching global array.
void load(const TestModel& m)
{
    std::copy(m.x.begin(), m.x.end(), model_x.begin());
    std::copy(m.y.begin(), m.y.end(), model_y.begin());
    std::copy(m.z.begin(), m.z.end(), model_z.begin());
}

// The last point of the model's first row, which holds at least points 0 and 1.
int last_of_first_row(const TestModel& m)
{
    // Starts at 1 because point 1 is known to share the row, and stops before the first differing
    // y: with y = {3, 3, 3, 4} it steps once to 2 and returns 2.
    int i = 1;
    while (m.y[i + 1] == m.y[0])
        ++i;
    return i;
}

TEST(ModelCheck, NamesTheFileThePointAndTheRule)
{
    const TestModel valid = make_test_model(11);
    // last_of_first_row needs points 0 and 1 in one row, and a row above 0 lets the cases move
    // point 0 down to row - 1 while staying within 0 to 511.
    ASSERT_EQ(valid.y[0], valid.y[1]);
    ASSERT_GT(valid.y[0], 0);
    const int row = valid.y[0];
    const int second = last_of_first_row(valid);  // a later point of the first row

    const struct {
        const char* what;
        std::function<void(TestModel&)> change;
        std::string message;  // empty: the model is valid
    } cases[] = {
        {"valid", [](TestModel&) {}, ""},
        {"x past the lattice", [](TestModel& m) { m.x[100] = 512; }, "d/sx.jrc: point 100 has x 512, outside 0 to 511"},
        {"negative z", [](TestModel& m) { m.z[5] = -1; }, "d/sz.jrc: point 5 has z -1, outside 0 to 511"},
        {"y past the lattice", [](TestModel& m) { m.y.back() = 600; },
         "d/sy.jrc: point 591747 has y 600, outside 0 to 511"},
        {"rows out of order", [&](TestModel& m) { m.y[second + 1] = row - 1; },
         "d/sy.jrc: point " + std::to_string(second + 1) + " has y " + std::to_string(row - 1) + " after y " +
             std::to_string(row) + "; points must come in order of non-decreasing y"},
        {"two points in one cell",
         [&](TestModel& m) {
             // Giving point second both coordinates of point 1 puts two points of one row in one
             // cell; the message names the lower index first.
             m.x[second] = m.x[1];
             m.z[second] = m.z[1];
         },
         "d/sx.jrc, d/sz.jrc: points 1 and " + std::to_string(second) + " share the cell x " +
             std::to_string(valid.x[1]) + ", z " + std::to_string(valid.z[1]) + " of row " + std::to_string(row) +
             "; a row holds one point per cell"},
        {"point 0 alone in the lowest row, in a cell of its own", [&](TestModel& m) { m.y[0] = row - 1; }, ""},
        {"point 0 alone in the lowest row, in a cell of the next",
         [&](TestModel& m) {
             // Point 0, moved down, is alone in row - 1 and is drawn with the next row, so sharing
             // point 1's cell fails, while the case before, with its own cell, passes.
             m.y[0] = row - 1;
             m.x[0] = m.x[1];
             m.z[0] = m.z[1];
         },
         "d/sx.jrc, d/sz.jrc: point 0, alone in the lowest row " + std::to_string(row - 1) + ", is drawn with row " +
             std::to_string(row) + ", where point 1 takes its cell x " + std::to_string(valid.x[1]) + ", z " +
             std::to_string(valid.z[1]) + "; a row holds one point per cell"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that no change carries into the next.
        TestModel m = valid;
        c.change(m);
        load(m);
        // Left empty by a passing check, so for valid cases the comparison below compares two
        // empty strings.
        char message[1024] = "";
        const int ok = scene_check_model("d", message);
        EXPECT_EQ(ok, c.message.empty() ? 1 : 0) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(std::string(message), c.message) << c.what;
        }
        // The tools check their own arrays, without the scene's: the same rules and lines.
        char from_arrays[1024] = "";
        EXPECT_EQ(scene_check_points("d", m.x, m.y, m.z, from_arrays), ok) << c.what;
        EXPECT_STREQ(from_arrays, message) << c.what;
    }

    char message[1024] = "";
    // Only y is one value short; the message lists the x, y and z counts in that order against the
    // count needed.
    const std::vector<std::int32_t> short_axis(MODEL_POINTS - 1, 0);
    EXPECT_EQ(scene_check_points("d", valid.x, short_axis, valid.z, message), 0);
    EXPECT_EQ(std::string(message), "d: the model has 591748, 591747 and 591748 values; it needs 591748");
}

// Rows in x-then-z order, the usual layout, are checked without the cell bits:
// a shared cell there is two neighbours, or point 0 joined to the next row.
TEST(ModelCheck, SharedCellsInRowsInXThenZOrder)
{
    TestModel valid = make_test_model(11);
    // With each row sorted by cell, two points in one cell can only be neighbours.
    sort_rows_by_cell(valid, 0);
    const int row = valid.y[0];
    const int last = last_of_first_row(valid);
    const struct {
        const char* what;
        std::function<void(TestModel&)> change;
        std::string message;
    } cases[] = {
        {"valid", [](TestModel&) {}, ""},
        {"two neighbours in one cell",
         [&](TestModel& m) {
             // Point last takes the cell of its left neighbour, so the message names last - 1 and
             // last.
             m.x[last] = m.x[last - 1];
             m.z[last] = m.z[last - 1];
         },
         "d/sx.jrc, d/sz.jrc: points " + std::to_string(last - 1) + " and " + std::to_string(last) +
             " share the cell x " + std::to_string(valid.x[last - 1]) + ", z " + std::to_string(valid.z[last - 1]) +
             " of row " + std::to_string(row) + "; a row holds one point per cell"},
        {"point 0 alone in the lowest row, in the last cell of the next",
         [&](TestModel& m) {
             // Point 0 drops to row - 1 and takes the cell of the last point of the next row, the
             // far end from point 1.
             m.y[0] = row - 1;
             m.x[0] = m.x[last];
             m.z[0] = m.z[last];
         },
         "d/sx.jrc, d/sz.jrc: point 0, alone in the lowest row " + std::to_string(row - 1) + ", is drawn with row " +
             std::to_string(row) + ", where point " + std::to_string(last) + " takes its cell x " +
             std::to_string(valid.x[last]) + ", z " + std::to_string(valid.z[last]) +
             "; a row holds one point per cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestModel m = valid;
        c.change(m);
        load(m);
        char message[1024] = "";
        EXPECT_EQ(scene_check_model("d", message), c.message.empty() ? 1 : 0);
        // Compared on the valid case too: a passing check must leave the buffer empty.
        EXPECT_EQ(std::string(message), c.message);
    }

    // Two neighbours in one cell at every place of the first row's first 200: the
    // check looks at the points a block at a time, and a pair may straddle two.
    ASSERT_GT(last, 200);
    // With last above 200, each pair i - 1, i lies in the first row, so every message names row.
    for (int i = 1; i <= 200; ++i) {
        TestModel m = valid;
        m.x[i] = m.x[i - 1];
        m.z[i] = m.z[i - 1];
        char message[1024] = "";
        ASSERT_EQ(scene_check_points("d", m.x, m.y, m.z, message), 0) << "points " << i - 1 << " and " << i;
        EXPECT_EQ(std::string(message), "d/sx.jrc, d/sz.jrc: points " + std::to_string(i - 1) + " and " +
                                            std::to_string(i) + " share the cell x " + std::to_string(m.x[i]) +
                                            ", z " + std::to_string(m.z[i]) + " of row " + std::to_string(row) +
                                            "; a row holds one point per cell");
    }
}

// Gives each test a fresh temporary directory holding a valid model from make_test_model(5) and a
// 512 by 512 three-component JPEG of grey 128 named txt3.jpg, with every slot reset.
class ModelFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the slots so that slot 1 starts empty whatever earlier tests loaded.
        slot_reset_all();
        write_model(dir, model.x, model.y, model.z, model.brightness);
        std::vector<std::uint8_t> rgb(512 * 512 * 3, 128);
        write_jpeg(dir + "/txt3.jpg", 512, 512, 3, rgb);
    }
    void TearDown() override { remove_tree(dir); }
    // Both members are set when the fixture is built, before SetUp writes into dir.
    std::string dir = make_temp_dir();
    TestModel model = make_test_model(5);
};

// scene_try_prepare gives back the line that scene_prepare writes before it
// ends the process, and leaves the texture slot empty.
TEST_F(ModelFilesTest, MissingShortAndBrokenFilesEndTheProcessWithOneLine)
{
    const std::string short_dir = dir + "/short";
    ASSERT_TRUE(std::filesystem::create_directory(short_dir));
    // Only the first 1000 y values, so sy.jrc is short while sx.jrc and sz.jrc are whole.
    const std::span<const std::int32_t> few(model.y.data(), 1000);
    write_model(short_dir, model.x, few, model.z, model.brightness);

    TestModel broken = model;
    // 4096 lies outside 0 to 511, so only sz.jrc breaks a rule.
    broken.z[42] = 4096;
    const std::string broken_dir = dir + "/broken";
    ASSERT_TRUE(std::filesystem::create_directory(broken_dir));
    write_model(broken_dir, broken.x, broken.y, broken.z, broken.brightness);

    const std::string cmyk_dir = dir + "/cmyk";
    ASSERT_TRUE(std::filesystem::create_directory(cmyk_dir));
    write_model(cmyk_dir, model.x, model.y, model.z, model.brightness);
    // Four components per pixel, which the reader refuses.
    write_jpeg(cmyk_dir + "/txt3.jpg", 512, 512, 4, std::vector<std::uint8_t>(512 * 512 * 4, 100));

    const struct {
        std::string dir, line;
    } cases[] = {
        {dir + "/nowhere", "can't open \"" + dir + "/nowhere/sx.jrc\" for reading: No such file or directory"},
        {short_dir, "\"" + short_dir + "/sy.jrc\" holds 1000 values; the model needs 591748"},
        {broken_dir, broken_dir + "/sz.jrc: point 42 has z 4096, outside 0 to 511"},
        {cmyk_dir, "\"" + cmyk_dir +
                       "/txt3.jpg\" has 4 colour components; only colour and grayscale JPEG files can be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
#if GTEST_HAS_DEATH_TEST  // not under node: WebAssembly cannot fork
        // The line is a regular expression anchored at both ends: stderr must hold it and one
        // newline, nothing more.
        EXPECT_EXIT(scene_prepare(c.dir.c_str()), ExitedWithCode(1), "^" + c.line + "\n$");
#endif
        char message[1024] = "";
        // Returns 0 with the same text instead of exiting.
        EXPECT_EQ(scene_try_prepare(c.dir.c_str(), message), 0);
        EXPECT_EQ(std::string(message), c.line);
        EXPECT_EQ(slot_is_empty(1), 1);
    }
}

TEST_F(ModelFilesTest, ReadsOnlyTheFirstValuesOfALongerFile)
{
    // 100 extra values of -7 past MODEL_POINTS; scene_prepare ends the process on failure, so
    // reaching the checks below shows the longer file was accepted.
    std::vector<std::int32_t> longer = model.brightness;
    longer.resize(MODEL_POINTS + 100, -7);
    write_model(dir, model.x, model.y, model.z, longer);
    scene_prepare(dir.c_str());
    EXPECT_EQ(slot_is_empty(1), 1);
    EXPECT_EQ(model_y[MODEL_POINTS - 1], model.y.back());
}

}  // namespace
