// The canvas pixel: 0xAARRGGBB, in memory blue, green, red, alpha.
// Shared by the image slots, the renderer and the display converters.
#pragma once

#include <cstdint>

using Pixel = std::uint32_t;
