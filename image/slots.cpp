// Slot bookkeeping only: what goes into a buffer is the loaders' and the renderer's.
#include "image/slots.h"

#include <cstdlib>

std::array<ImageSlot, SLOT_COUNT> image_slots{};

namespace {

// An index outside the table names no slot: it reads as empty and takes nothing.
bool in_table(int index)
{
    return index >= 0 && index < SLOT_COUNT;
}

}  // namespace

void slot_reset_all()
{
    for (ImageSlot& slot : image_slots)
        slot.pixels = nullptr;
}

int slot_is_empty(int index)
{
    if (!in_table(index))
        return 1;
    return image_slots[index].pixels == nullptr ? 1 : 0;
}

void slot_free(int index)
{
    if (!in_table(index))
        return;
    ImageSlot& slot = image_slots[index];
    if (slot.pixels) {
        std::free(slot.pixels);
        slot.pixels = nullptr;
    }
}

void slot_alloc(int index, int width, int height)
{
    if (!in_table(index))
        return;
    slot_free(index);
    ImageSlot& slot = image_slots[index];
    slot.width = width;
    slot.height = height;
    if (width <= 0 || height <= 0)
        return;
    // 64-bit arithmetic: width * height * 4 overflows 32 bits from 32768 x 32768 on.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * sizeof(Pixel);
    slot.pixels = static_cast<Pixel*>(std::malloc(bytes));
}
