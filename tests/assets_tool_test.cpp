// The generated assets: the model keeps every rule the demo relies on and stays on
// the canvas at every angle, every run (and machine) writes the same bytes, and the
// generator's command line fails with one line and a non-zero status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/scene.h"
#include "core/scene_model.h"
#include "image/jpeg.h"
#include "tests/support/test_files.h"

namespace {

const std::string images = MORVAIN_TEST_IMAGES;
const char* const files[] = {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"};

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run_generator(const std::string& args)
{
    const std::string dir = make_temp_dir();
    const std::string command =
        "'" MORVAIN_ASSETS_TOOL "' " + args + " >'" + dir + "/out' 2>'" + dir + "/err'";
    const int result = std::system(command.c_str());
    const std::vector<std::uint8_t> out = read_file(dir + "/out"), err = read_file(dir + "/err");
    remove_tree(dir);
    return {WIFEXITED(result) ? WEXITSTATUS(result) : -1, {out.begin(), out.end()}, {err.begin(), err.end()}};
}

TEST(Assets, ModelKeepsTheRulesAndStaysOnTheCanvas)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read_file(images + "/" + files[i]).size(), 4u * MODEL_POINTS) << files[i] << " is not a bare array";

    scene_read_model(images.c_str());
    char message[1024] = "";
    ASSERT_EQ(scene_check_model(images.c_str(), message), 1) << message;
    std::vector<bool> row_used(MODEL_SIDE);
    for (int i = 0; i < MODEL_POINTS; ++i) {
        const int xc = model_x[i] - 256, zc = model_z[i] - 256;
        // Radius under 300: no angle puts a point beyond column 320 +- 301.
        ASSERT_LT(xc * xc + zc * zc, 300 * 300) << "point " << i;
        ASSERT_GE(model_y[i], 21) << "point " << i << " lies above the canvas";
        ASSERT_LE(model_y[i], 500) << "point " << i << " lies below the canvas";
        ASSERT_LE(model_color[i], 256u) << "point " << i << ": brightness above 256 spills into other channels";
        row_used[model_y[i]] = true;
    }
    int rows = 0;
    for (int y = 21; y <= 500; ++y)
        rows += row_used[y];
    EXPECT_GE(rows, 440) << "the model leaves most of the canvas rows empty";

    int width = 0, height = 0;
    std::uint8_t* rgb = nullptr;
    jpeg_load_rgb((images + "/txt3.jpg").c_str(), width, height, rgb);
    std::free(rgb);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
}

// FNV-1a over the four model files: the value every machine must arrive at.
TEST(Assets, ModelBytesAreTheSameOnEveryMachine)
{
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (int i = 0; i < 4; ++i)
        for (const std::uint8_t c : read_file(images + "/" + files[i]))
            hash = (hash ^ std::uint8_t(c)) * 0x100000001B3u;
    EXPECT_EQ(hash, 0x4A1C92ECCCF0A27Au) << std::hex << "the model's bytes are now 0x" << hash
                          << ": if the generator's shape or lighting changed on purpose, put that here;"
                             " otherwise some arithmetic now depends on the machine or the compiler";
}

TEST(Assets, EveryRunWritesTheSameBytes)
{
    const std::string scratch = make_temp_dir();
    const std::string dir = scratch + "/new";  // missing: the generator creates it
    const Outcome run = run_generator("'" + dir + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* file : files)
        EXPECT_TRUE(read_file(dir + "/" + file) == read_file(images + "/" + file)) << file << " differs between runs";
    remove_tree(scratch);
}

TEST(Assets, CommandLine)
{
    const std::string dir = make_temp_dir();
    std::ofstream(dir + "/plain-file") << "x";
    mkdir((dir + "/blocked").c_str(), 0777);
    mkdir((dir + "/blocked/sx.jrc").c_str(), 0777);  // a folder where a model file goes

    const struct {
        std::string args;
        int status;
        const char* says;  // expected in the usage on stdout, or in the one line on stderr
    } cases[] = {
        {"--help", 0, "usage: morvain-assets [DIR]"},
        {"-h", 0, "usage: morvain-assets [DIR]"},
        {"--frobnicate", 2, "\"--frobnicate\""},
        {"one two", 2, "one folder at most"},
        {"''", 2, "empty"},
        {"'" + dir + "/missing/deeper'", 1, "missing/deeper"},
        {"'" + dir + "/plain-file'", 1, "Not a directory"},
        {"'" + dir + "/blocked'", 1, "blocked/sx.jrc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = run_generator(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.find("morvain-assets: "), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        }
    }
    remove_tree(dir);
}

}  // namespace
