// Slot bookkeeping only: what goes into a buffer is the loaders' and the renderer's.
#include "image/slots.h"

#include <cstdlib>

std::array<ImageSlot, SLOT_COUNT> image_slots{};

void slot_reset_all()
{
    for (ImageSlot& slot : image_slots)
        slot.pixels = nullptr;
}

int slot_is_empty(int index)
{
    return image_slots[index].pixels == nullptr ? 1 : 0;
}

void slot_free(int index)
{
    ImageSlot& slot = image_slots[index];
    if (slot.pixels) {
        std::free(slot.pixels);
        slot.pixels = nullptr;
    }
}

void slot_alloc(int index, int width, int height)
{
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
