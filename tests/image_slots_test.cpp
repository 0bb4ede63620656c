#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif


#include "image/slots.h"

namespace {

class SlotsTest : public ::testing::Test {
protected:
    void SetUp() override { slot_reset_all(); }
    void TearDown() override
    {
        for (int i = 0; i < SLOT_COUNT; ++i)
            slot_free(i);
    }
};

TEST_F(SlotsTest, ResetMarksEverySlotEmptyWithoutTouchingSizes)
{
    slot_alloc(5, 3, 2);
    Pixel* kept = image_slots[5].pixels;
    slot_reset_all();  // marks only: the buffer is not freed
    for (int i = 0; i < SLOT_COUNT; ++i)
        EXPECT_EQ(slot_is_empty(i), 1) << i;
    EXPECT_EQ(image_slots[5].width, 3);
    EXPECT_EQ(image_slots[5].height, 2);
    std::free(kept);
}

TEST_F(SlotsTest, AllocReplacesTheBufferAndFreeKeepsTheSize)
{
    slot_alloc(7, 4, 4);
    ASSERT_EQ(slot_is_empty(7), 0);
    image_slots[7].pixels[15] = 0x12345678;

    slot_alloc(7, 640, 480);
    ASSERT_EQ(slot_is_empty(7), 0);
    EXPECT_EQ(image_slots[7].width, 640);
    EXPECT_EQ(image_slots[7].height, 480);
    image_slots[7].pixels[640 * 480 - 1] = 1;  // the whole new size is there

    slot_free(7);
    EXPECT_EQ(slot_is_empty(7), 1);
    EXPECT_EQ(image_slots[7].width, 640);
    EXPECT_EQ(image_slots[7].height, 480);
    slot_free(7);  // twice is harmless
    EXPECT_EQ(slot_is_empty(7), 1);
}

TEST_F(SlotsTest, SizesThatCannotBeHadLeaveTheSlotEmpty)
{
    const struct {
        int width, height;
    } cases[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -640}};
    for (const auto& c : cases) {
        slot_alloc(3, 2, 2);
        slot_alloc(3, c.width, c.height);
        EXPECT_EQ(slot_is_empty(3), 1) << c.width << " x " << c.height;
    }
}

// An index outside the table is an empty slot that takes nothing: no call writes
// outside the table or reads from beyond it.
TEST_F(SlotsTest, IndicesOutsideTheTableAreEmptyAndCannotBeFilled)
{
    for (const int index : {-1, SLOT_COUNT, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        slot_alloc(index, 4, 4);
        EXPECT_EQ(slot_is_empty(index), 1);
        slot_free(index);
        EXPECT_EQ(slot_is_empty(index), 1);
    }
    for (int i = 0; i < SLOT_COUNT; ++i)
        EXPECT_EQ(slot_is_empty(i), 1) << i;
}

TEST_F(SlotsTest, ByteCountDoesNotWrapAt32Bits)
{
    // 65,536 x 65,536 x 4 is 0 in 32-bit arithmetic: a wrapped count would hand
    // out a tiny buffer. Either the whole 16 GiB is had or the slot stays empty.
    slot_alloc(9, 65536, 65536);
    if (slot_is_empty(9))
        GTEST_SKIP() << "16 GiB could not be had here, so the byte count was not checked";
#if defined(__GLIBC__)
    EXPECT_GE(malloc_usable_size(image_slots[9].pixels), 65536ull * 65536ull * sizeof(Pixel));
#endif
    EXPECT_EQ(image_slots[9].width, 65536);
    EXPECT_EQ(image_slots[9].height, 65536);
    image_slots[9].pixels[65536ull * 65536ull - 1] = 0xFFFFFFFF;  // the last Pixel is there to write
}

}  // namespace
