// Every variant of the pixel-run operations, for tests and benchmarks. The public
// functions of display/pixels.h call the widest one within cpu_level(); every
// variant gives the same Pixels as the scalar one, which is the formula itself.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/variant.h"
#include "image/pixel.h"

// One operation at one vector width. value is the factor of blend_scaled or the
// amount of blend_dimmed; the other operations ignore it.
using PixelsRunFunction = void(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t value);
using PixelsRun = PixelsRunFunction*;

using PixelsVariant = CpuVariant<PixelsRunFunction>;

enum class PixelsOp { copy, multiply, blend_scaled, blend, blend_sparse, blend_dimmed };
inline constexpr PixelsOp PIXELS_OPS[] = {PixelsOp::copy,  PixelsOp::multiply,     PixelsOp::blend_scaled,
                                          PixelsOp::blend, PixelsOp::blend_sparse, PixelsOp::blend_dimmed};

const char* pixels_op_name(PixelsOp op);

// Every variant of op, scalar first, widest last.
std::span<const PixelsVariant> pixels_variants(PixelsOp op);

// The blend step on one channel: half the signed difference, weighted in 1/128,
// added to d; the floor of a negative product can undershoot 0, hence the clamp.
constexpr std::uint32_t pixels_blend_channel(std::uint32_t s, std::uint32_t d, std::uint32_t w)
{
    const int t = (int(s) - int(d)) >> 1;
    const int u = (t * int(w)) >> 7;
    const int r = int(d) + u;
    return std::uint32_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The formulas, one Pixel at a time: the reference and each operation's first
// variant. The vector ones are made in pixels_simd.cpp from one template per
// operation.
PixelsRunFunction pixels_copy_scalar, pixels_multiply_scalar, pixels_blend_scaled_scalar, pixels_blend_scalar,
    pixels_blend_sparse_scalar, pixels_blend_dimmed_scalar;
