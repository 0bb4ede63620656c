// morvain-capture's files and command line. What it draws is checked against the
// in-process frames by the asset tests.
#include <gtest/gtest.h>
#include <png.h>
#include <webp/demux.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

struct Outcome {
    int status;
    std::string err;
};

Outcome capture(const std::string& args)
{
    const std::string folder = make_temp_dir();
    const std::string command = std::string(MORVAIN_CAPTURE) + " " + args + " 2>'" + folder + "/err'";
    const int result = std::system(command.c_str());
    const std::vector<std::uint8_t> err = read_file(folder + "/err");
    remove_tree(folder);
    return {WIFEXITED(result) ? WEXITSTATUS(result) : -1, std::string(err.begin(), err.end())};
}

const std::string images = std::string(" --images ") + MORVAIN_TEST_IMAGES;

// A fresh temporary folder, removed with everything in it at the end of the scope.
struct TempDir {
    std::string path = make_temp_dir();
    ~TempDir() { remove_tree(path); }
};

TEST(CaptureTool, PngHoldsTheCanvasColoursWithoutAlpha)
{
    const TempDir temp;
    const std::string& dir = temp.path;
    ASSERT_EQ(capture(images + " --fill 0x80102030 --times 100,900 -o " + dir + "/f.raw").status, 0);
    ASSERT_EQ(capture(images + " --fill 0x80102030 --times 100,900 -o " + dir + "/f.png").status, 0);
    const std::vector<std::uint8_t> raw = read_file(dir + "/f.raw");
    ASSERT_EQ(raw.size(), 640u * 480 * 4);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/f.png").c_str()));
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(640 * 480 * 3);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (std::size_t i = 0; i < 640 * 480; ++i)
        for (int c = 0; c < 3; ++c)  // raw bytes are blue, green, red, alpha
            ASSERT_EQ(rgb[3 * i + c], raw[4 * i + 2 - c]) << "pixel " << i;
    EXPECT_EQ(raw[3], 0x80);  // the fill's alpha, where no point has been drawn
}

TEST(CaptureTool, TurnIsAnAnimationOfTheGivenFrames)
{
    const TempDir temp;
    const std::string path = temp.path + "/turn.webp";
    ASSERT_EQ(capture(images + " --turn 4 -o " + path).status, 0);
    const std::vector<std::uint8_t> bytes = read_file(path);
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    ASSERT_NE(demux, nullptr);
    EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), 640u);
    EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT), 480u);
    EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT), 4u);
    WebPDemuxDelete(demux);
}

TEST(CaptureTool, BadCommandLinesAndInputsGetOneLine)
{
    const TempDir temp;
    const std::string& dir = temp.path;
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"--bogus -o x.png", 2, "\"--bogus\""},
        {images + " --times 0", 2, "no output file"},
        {images + " -o " + dir + "/a.png", 2, "either --times or --turn"},
        {images + " --times 0 --turn 3 -o " + dir + "/a.png", 2, "either --times or --turn"},
        {images + " --times 0,x -o " + dir + "/a.png", 2, "\"0,x\""},
        {images + " --times 0 -o " + dir + "/a.bmp", 2, ".png or .raw"},
        {images + " --turn 0 -o " + dir + "/a.webp", 2, "--turn"},
        {images + " --turn 8 -o " + dir + "/a.png", 2, ".webp"},
        {images + " --fill red --times 0 -o " + dir + "/a.png", 2, "--fill"},
        {"--images " + dir + "/none --times 0 -o " + dir + "/a.png", 1, "can't open \"" + dir + "/none/sx.jrc\""},
        {images + " --times 0 -o " + dir + "/no/such/a.png", 2, "can't write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = capture(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    }
}

}  // namespace
