// The table of 256 image slots (index 0 to 255; slot 0 is the canvas once
// framework_open has run). A slot is empty or owns one malloc'd buffer of width x
// height Pixels, rows top to bottom, entry y x width + x; programs read and write
// the fields directly. Nothing here ends the process or reports anything; an index
// outside 0 to 255 is an empty slot that cannot be filled: nothing is written for it.
#pragma once

#include <array>
#include <cstdint>

#include "pixel.h"

struct ImageSlot {
    std::int32_t width;
    std::int32_t height;
    Pixel* pixels;  // nullptr: the slot is empty
};

inline constexpr int SLOT_COUNT = 256;

extern std::array<ImageSlot, SLOT_COUNT> image_slots;

// Marks all 256 slots empty without freeing (framework_open does it first).
void slot_reset_all();
// 1 when the slot holds no buffer, else 0.
int slot_is_empty(int index);
// Frees the slot's buffer, if any; width and height keep their values.
void slot_free(int index);

// Gives the slot a new, uninitialised buffer, freeing any buffer it held. A
// size that cannot be had (width or height below 1, or malloc failing) leaves
// the slot empty; callers that need the buffer test slot_is_empty.
void slot_alloc(int index, int width, int height);
