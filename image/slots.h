// The table of 256 image slots. A slot is empty or owns one malloc'd buffer of
// width x height Pixels, rows top to bottom. Other modules read the fields directly.
#pragma once

#include <array>
#include <cstdint>

#include "image/pixel.h"

struct ImageSlot {
    std::int32_t width;
    std::int32_t height;
    Pixel* pixels;  // nullptr: the slot is empty
};

inline constexpr int SLOT_COUNT = 256;

extern std::array<ImageSlot, SLOT_COUNT> image_slots;

void slot_reset_all();
int slot_is_empty(int index);
void slot_free(int index);

// Gives the slot a new, uninitialised buffer, freeing any buffer it held. A
// size that cannot be had (width or height below 1, or malloc failing) leaves
// the slot empty; callers that need the buffer test slot_is_empty.
void slot_alloc(int index, int width, int height);
