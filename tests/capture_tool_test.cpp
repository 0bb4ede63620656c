// morvain-capture's files and command line. What it draws is checked against the
// in-process frames by the asset tests.
#include <gtest/gtest.h>
#include <png.h>
#include <webp/demux.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

struct Outcome {
    int status;
    std::string err;
};

// limits: shell commands run first (ulimit), in the tool's own shell.
Outcome capture(const std::string& args, const std::string& limits = "")
{
    const std::string folder = make_temp_dir();
    const std::string command =
        "(" + limits + " exec " + std::string(MORVAIN_CAPTURE) + " " + args + ") 2>'" + folder + "/err'";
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
    // Outputs that are no file: written over, they would become one.
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    // A device of the test's own where it may make one (as root, a faulty tool
    // would replace the system's /dev/null); otherwise a link to /dev/null, which
    // only root could replace.
    ASSERT_EQ(mknod((dir + "/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                  symlink("/dev/null", (dir + "/device").c_str()) == 0,
              true);
    ASSERT_EQ(symlink("device", (dir + "/null.raw").c_str()), 0);
    // A set whose texture ends with its end marker in the middle of its data:
    // libjpeg only warns, and would draw a frame with grey in it.
    const std::string damaged = dir + "/damaged";
    ASSERT_EQ(mkdir(damaged.c_str(), 0755), 0);
    for (const char* name : {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc"})
        std::filesystem::copy_file(std::string(MORVAIN_TEST_IMAGES) + "/" + name, damaged + "/" + name);
    std::vector<std::uint8_t> texture = read_file(std::string(MORVAIN_TEST_IMAGES) + "/txt3.jpg");
    texture.resize(texture.size() / 2);
    texture.insert(texture.end(), {0xFF, 0xD9});
    write_file(damaged + "/txt3.jpg", texture);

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
        {images + " --fill 0777 --times 0 -o " + dir + "/a.png", 2, "hexadecimal colour 0xAARRGGBB, not \"0777\""},
        {images + " --fill 0x100000000 --times 0 -o " + dir + "/a.png", 2, "--fill"},
        {images + " --fill 0x-1 --times 0 -o " + dir + "/a.png", 2, "--fill"},
        {images + " --times ' 5' -o " + dir + "/a.png", 2, "--times"},
        {images + " --times 0x10 -o " + dir + "/a.png", 2, "--times"},
        {images + " --turn 8193 -o " + dir + "/a.webp", 2, "from 1 to 8192"},
        {images + " --turn 010 -o " + dir + "/a.png", 2, ".webp"},  // decimal: read, then the suffix refused
        {"--images '' --times 0 -o " + dir + "/a.png", 2, "--images wants a folder, not an empty name"},
        {"--images " + dir + "/none --times 0 -o " + dir + "/a.png", 1,
         "can't open \"" + dir + "/none/sx.jrc\" for reading: No such file or directory"},
        {images + " --times 0 -o " + dir + "/no/such/a.png", 1,
         "can't write \"" + dir + "/no/such/a.png\": No such file or directory"},
        {images + " --times 0 -o " + dir, 2, ".png or .raw"},
        {images + " --times 0 -o " + dir + "/fifo.png", 1,
         "can't write \"" + dir + "/fifo.png\": it is a FIFO (named pipe), not a file"},
        {images + " --times 0 -o " + dir + "/null.raw", 1,
         "can't write \"" + dir + "/null.raw\": it is a device, not a file"},
        {"--images " + damaged + " --times 0 -o " + dir + "/a.png", 1,
         "\"" + damaged + "/txt3.jpg\" is damaged: Corrupt JPEG data: premature end of data segment"},
        {images + " --help > /dev/full", 1, "can't write the help text: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = capture(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.find("morvain-capture: "), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    }
    EXPECT_EQ(std::filesystem::status(dir + "/fifo.png").type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/null.raw"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.png"));
}

// Times are decimal milliseconds: "0500" is 500 ms, and "08" is 8.
TEST(CaptureTool, TimesAreDecimal)
{
    const TempDir temp;
    const std::string& dir = temp.path;
    ASSERT_EQ(capture(images + " --times 0500,08 -o " + dir + "/padded.raw").status, 0);
    ASSERT_EQ(capture(images + " --times 500,8 -o " + dir + "/plain.raw").status, 0);
    ASSERT_EQ(capture(images + " --times 320,8 -o " + dir + "/octal.raw").status, 0);
    EXPECT_TRUE(read_file(dir + "/padded.raw") == read_file(dir + "/plain.raw"));
    EXPECT_FALSE(read_file(dir + "/padded.raw") == read_file(dir + "/octal.raw"));
}

// Each output replaces the old file whole, through a symbolic link too (the link
// stays, its target changes); a write that fails leaves the old file and the
// link as they were, with no temporary file beside them.
TEST(CaptureTool, OutputIsWrittenWholeOrNotAtAll)
{
    const std::vector<std::uint8_t> old_bytes = {'o', 'l', 'd'};
    for (const char* name : {"out.png", "out.raw", "out.webp"}) {
        const std::string format = std::string(name).substr(4);
        const std::string what = format == "webp" ? " --turn 2" : " --times 0";
        for (const bool through_link : {false, true}) {
            SCOPED_TRACE(std::string(name) + (through_link ? " through a link" : ""));
            const TempDir temp;
            const std::string target = temp.path + "/" + name;
            const std::string path = through_link ? temp.path + "/link." + format : target;
            write_file(target, old_bytes);
            if (through_link) {
                ASSERT_EQ(symlink(name, path.c_str()), 0);
            }
            const std::vector<std::string> before = list_folder(temp.path);

            // A file size limit of 1 KiB fails the write as a full disk would.
            const Outcome failed = capture(images + what + " -o " + path, "ulimit -f 1;");
            EXPECT_EQ(failed.status, 1);
            EXPECT_EQ(failed.err, "morvain-capture: can't write \"" + path + "\": File too large\n");
            EXPECT_EQ(read_file(target), old_bytes);
            EXPECT_EQ(list_folder(temp.path), before);

            EXPECT_EQ(capture(images + what + " -o " + path).status, 0);
            EXPECT_GT(read_file(target).size(), 1000u);
            EXPECT_EQ(list_folder(temp.path), before);
            if (through_link) {
                EXPECT_TRUE(std::filesystem::is_symlink(path)) << "the link was replaced";
            }
        }
    }
}

}  // namespace
