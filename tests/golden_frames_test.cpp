// The frames the demo draws from the generated model and texture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "image/slots.h"
#include "tests/support/test_files.h"

namespace {

constexpr int W = DEMO_WIDTH, H = DEMO_HEIGHT;

class GoldenFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        slot_reset_all();
        build_trig_tables();
        scene_prepare(MORVAIN_TEST_IMAGES);
    }

    // The demo's frames at these times onto one canvas, starting from black.
    static std::vector<Pixel> frames(std::initializer_list<int> times)
    {
        slot_alloc(0, W, H);
        std::fill_n(image_slots[0].pixels, W * H, Pixel(0));
        for (int t : times)
            scene_render(0, DEMO_CENTER_X, DEMO_TOP_Y, t);
        std::vector<Pixel> canvas(image_slots[0].pixels, image_slots[0].pixels + W * H);
        slot_free(0);
        return canvas;
    }

    static std::uint32_t checksum(const std::vector<Pixel>& canvas)
    {
        return std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(canvas.data()), uInt(canvas.size() * sizeof(Pixel))));
    }
};

// Checksums (CRC-32 of the canvas) of frames recorded once, after the pictures
// were looked at: any change to the tables, the lighting, the orders or the
// renderer shows here. The texture's bytes come from libjpeg, so a libjpeg
// other than Debian 12's may change them.
TEST_F(GoldenFrames, FramesMatchTheRecordedPictures)
{
    const struct {
        std::initializer_list<int> times;
        std::uint32_t crc;
    } cases[] = {
        {{0}, 0x6FCF5E3C},
        {{1500}, 0x52FE977E},
        {{4096}, 0x9C7823C0},
        {{0, 1024, 2048, 3072, 4096, 5120, 6144, 7168}, 0xA7CF9E6B},
        {{-1000}, 0x6A850B91},  // a clock past 2^31 ms reads negative
    };
    for (const auto& c : cases) {
        const std::vector<Pixel> canvas = frames(c.times);
        EXPECT_EQ(checksum(canvas), c.crc) << "times starting " << *c.times.begin() << ", " << c.times.size()
                                           << " frames";
    }
}

TEST_F(GoldenFrames, CaptureToolDrawsWhatTheDemoDraws)
{
    const std::string folder = make_temp_dir();
    const std::string out = folder + "/frame.raw";
    const std::string command = std::string(MORVAIN_CAPTURE) + " --images " + MORVAIN_TEST_IMAGES +
                                " --fill 0x00000000 --times 300,2600,5000 -o " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::uint8_t> raw = read_file(out);
    remove_tree(folder);
    const std::vector<Pixel> expected = frames({300, 2600, 5000});
    ASSERT_EQ(raw.size(), expected.size() * sizeof(Pixel));
    EXPECT_EQ(std::memcmp(raw.data(), expected.data(), raw.size()), 0);
}

}  // namespace
