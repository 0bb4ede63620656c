// Pixel-run operations: a copy, a per-channel multiply and four alpha blends that
// work count source Pixels onto count destination Pixels. They know nothing of
// images: callers form the runs (rows, clipping) and keep source and destination
// apart (the very same run for both is fine; a partial overlap is not). Integer
// formulas, bit-exact on every CPU; no state, no allocation, nothing reported.
#pragma once

#include <cstdint>

#include "../image/pixel.h"

// Each destination Pixel becomes the source Pixel.
void pixels_copy(Pixel* destination, const Pixel* source, std::uint32_t count);

// Each channel becomes floor(s x d / 256).
void pixels_multiply(Pixel* destination, const Pixel* source, std::uint32_t count);

// The blend step with the source alpha scaled by factor / 256; only the low 16
// bits of factor count, and the scaled weight wraps modulo 256 x 256.
void pixels_blend_scaled(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t factor);

// The blend step, all four channels, weighted by the source alpha.
void pixels_blend(Pixel* destination, const Pixel* source, std::uint32_t count);

// By pairs of the run (0-1, 2-3, ...): two opaque sources are copied, two
// transparent ones leave the destination, any other pair is blended; an odd last
// Pixel is blended.
void pixels_blend_sparse(Pixel* destination, const Pixel* source, std::uint32_t count);

// The blend step on the source less amount, channel by channel with a floor at 0.
void pixels_blend_dimmed(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t amount);
