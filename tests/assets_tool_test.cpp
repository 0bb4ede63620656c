// The generated assets: the model keeps every rule the demo relies on and stays on
// the canvas at every angle, every run (and machine) writes the same bytes, and the
// generator's command line fails with one line and a non-zero status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "image/jpeg.h"
#include "tests/support/test_files.h"

// AddressSanitizer reserves more address space than any small memory limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define MORVAIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVAIN_ASAN 1
#endif
#endif

namespace {

const std::string images = MORVAIN_TEST_IMAGES;
const char* const files[] = {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"};

struct Outcome {
    int status;
    std::string out, err;
};

// limits: shell commands run first (ulimit), in the generator's own shell.
Outcome run_generator(const std::string& args, const std::string& limits = "")
{
    const std::string dir = make_temp_dir();
    const std::string command = "(" + limits + " exec '" MORVAIN_ASSETS_TOOL "' " + args + ") >'" + dir +
                                "/out' 2>'" + dir + "/err'";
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
        std::string says;  // expected in the usage on stdout, or in the one line on stderr
    } cases[] = {
        {"--help", 0, "usage: morvain-assets [DIR]"},
        {"-h", 0, "usage: morvain-assets [DIR]"},
        {"--frobnicate", 2, "\"--frobnicate\""},
        {"one two", 2, "one folder at most"},
        {"''", 2, "empty"},
        {"'" + dir + "/missing/deeper'", 1, "missing/deeper"},
        {"'" + dir + "/plain-file'", 1, "Not a directory"},
        {"'" + dir + "/blocked'", 1, "blocked/sx.jrc\": it is a folder, not a file"},
        {"--check '" + images + "'", 0, ""},
        {"--check '" + dir + "'", 1, "can't open \"" + dir + "/sx.jrc\" for reading: No such file or directory"},
        {"--check a b", 2, "one folder at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = run_generator(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;  // the usage, or nothing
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

TEST(Assets, HelpIntoAFullStreamIsAFailure)
{
    const int result = std::system("'" MORVAIN_ASSETS_TOOL "' --help > /dev/full 2> /dev/null");
    EXPECT_EQ(WIFEXITED(result) ? WEXITSTATUS(result) : -1, 1);
}

// A run that fails leaves the old set as it was, or no folder at all where
// there was none: never a cut file, a mixed set or a leftover temporary file.
TEST(Assets, AFailedRunLeavesTheOldSetOrNothing)
{
    const std::string scratch = make_temp_dir();
    const std::string old_set = scratch + "/old";
    mkdir(old_set.c_str(), 0777);
    std::vector<std::vector<std::uint8_t>> before;
    for (const char* file : files) {
        std::filesystem::copy_file(images + "/" + file, old_set + "/" + file);
        before.push_back(read_file(old_set + "/" + file));
    }
    // A stale texture cut short, as a killed run of an earlier version left it.
    std::filesystem::resize_file(old_set + "/txt3.jpg", 5000);
    before.back().resize(5000);

    const struct {
        const char* what;
        std::string limits;
        const char* says;
        bool skip_with_sanitizers;
    } cases[] = {
        {"files larger than the limit, as on a full disk", "ulimit -f 1000;", "File too large", false},
        {"memory short", "ulimit -v 100000;", "out of memory", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef MORVAIN_ASAN
        if (c.skip_with_sanitizers)
            continue;
#endif
        const std::string fresh = scratch + "/fresh";
        for (const std::string& dir : {old_set, fresh}) {
            const Outcome run = run_generator("'" + dir + "'", c.limits);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.find("morvain-assets: "), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        }
        EXPECT_EQ(list_folder(scratch), std::vector<std::string>{"old"}) << "a folder was left";
        EXPECT_EQ(list_folder(old_set), (std::vector<std::string>{"sc.jrc", "sx.jrc", "sy.jrc", "sz.jrc", "txt3.jpg"}));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(read_file(old_set + "/" + files[i]) == before[std::size_t(i)]) << files[i] << " changed";
    }

    // The same run without a limit replaces the damaged set, which the check refused.
    EXPECT_EQ(run_generator("--check '" + old_set + "'").status, 1);
    EXPECT_EQ(run_generator("'" + old_set + "'").status, 0);
    EXPECT_EQ(run_generator("--check '" + old_set + "'").status, 0);
    EXPECT_EQ(list_folder(old_set), (std::vector<std::string>{"sc.jrc", "sx.jrc", "sy.jrc", "sz.jrc", "txt3.jpg"}));
    remove_tree(scratch);
}

}  // namespace
