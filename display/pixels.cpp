// The pixel-run operations as plain formulas, one Pixel at a time (the reference
// every vector variant is held to and the fallback), and the choice of variant.
// The vector variants are in pixels_simd.cpp.
#include "display/pixels.h"

#include <cstring>

#include "cpu/cpu.h"
#include "display/pixels_variants.h"

namespace {

// Runs may start at any byte address, so Pixels are moved without assuming alignment.
inline Pixel load(const Pixel* at)
{
    Pixel p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

inline void store(Pixel* at, Pixel p)
{
    std::memcpy(at, &p, sizeof p);
}

inline std::uint32_t channel(Pixel p, int shift)
{
    // The byte at shift (0, 8, 16 or 24), always in 0..255.
    return p >> shift & 0xFF;
}

// The same weight w goes to all four channels, alpha included; each channel's result is put back
// at the shift it came from.
Pixel blend_pixel(Pixel s, Pixel d, std::uint32_t w)
{
    Pixel r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= pixels_blend_channel(channel(s, shift), channel(d, shift), w) << shift;
    return r;
}

}  // namespace

void pixels_copy_scalar(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    for (std::uint32_t i = 0; i < count; ++i)
        store(destination + i, load(source + i));
}

void pixels_multiply_scalar(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const Pixel s = load(source + i);
        const Pixel d = load(destination + i);
        Pixel r = 0;
        for (int shift = 0; shift < 32; shift += 8)
            r |= (channel(s, shift) * channel(d, shift)) >> 8 << shift;
        store(destination + i, r);
    }
}

void pixels_blend_scaled_scalar(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t factor)
{
    const std::uint32_t f = factor & 0xFFFF;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Pixel s = load(source + i);
        // The weight wraps as the header says: alpha 200 with factor 128 gives 25600 >> 8 = 100,
        // but alpha 255 with factor 512 gives 130560 & 0xFFFF = 65024, so 254, not 510.
        const std::uint32_t w = ((s >> 24) * f & 0xFFFF) >> 8;
        store(destination + i, blend_pixel(s, load(destination + i), w));
    }
}

void pixels_blend_scalar(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const Pixel s = load(source + i);
        store(destination + i, blend_pixel(s, load(destination + i), s >> 24));
    }
}

void pixels_blend_sparse_scalar(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    // The test i + 2 <= count stops before a lone last Pixel, which the tail below takes.
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const Pixel s0 = load(source + i);
        const Pixel s1 = load(source + i + 1);
        const std::uint32_t a0 = s0 >> 24;
        const std::uint32_t a1 = s1 >> 24;
        // A pair is skipped or copied only when both of its Pixels agree; in a mixed pair, such as
        // alphas 0 and 255, each Pixel is blended with its own alpha, as in pixels_blend.
        if (a0 == 0 && a1 == 0)
            continue;
        if (a0 == 255 && a1 == 255) {
            store(destination + i, s0);
            store(destination + i + 1, s1);
            continue;
        }
        store(destination + i, blend_pixel(s0, load(destination + i), a0));
        store(destination + i + 1, blend_pixel(s1, load(destination + i + 1), a1));
    }
    // The odd last Pixel is always blended, even when its alpha is 0 or 255.
    if (i < count) {
        const Pixel s = load(source + i);
        store(destination + i, blend_pixel(s, load(destination + i), s >> 24));
    }
}

void pixels_blend_dimmed_scalar(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t amount)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const Pixel s = load(source + i);
        Pixel dimmed = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t c = channel(s, shift);
            const std::uint32_t a = channel(amount, shift);
            // Saturating per channel, e.g. c = 100 and a = 150 give 0. Alpha is lowered too, so
            // the blend weight below is the dimmed alpha, not the source's.
            dimmed |= (c > a ? c - a : 0) << shift;
        }
        store(destination + i, blend_pixel(dimmed, load(destination + i), dimmed >> 24));
    }
}

namespace {

// Wraps the variant list of one operation in a function template, so that the list can be passed
// to CpuPicked as a template argument.
template <PixelsOp Op>
std::span<const PixelsVariant> variants()
{
    return pixels_variants(Op);
}

template <PixelsOp Op>
using Picked = CpuPicked<PixelsRunFunction, variants<Op>>;

}  // namespace

const char* pixels_op_name(PixelsOp op)
{
    // Listed in the order of PixelsOp's values, the order SCALAR_RUNS in pixels_simd.cpp also
    // keeps; a new operation needs an entry in both.
    static constexpr const char* names[] = {"copy", "multiply", "blend_scaled", "blend", "blend_sparse", "blend_dimmed"};
    return names[int(op)];
}

void pixels_copy(Pixel* destination, const Pixel* source, std::uint32_t count)
{
    // Operations without a parameter pass 0 as the fourth argument, which their scalar variants
    // leave unnamed and ignore.
    cpu_call<Picked<PixelsOp::copy>>(destination, source, count, 0);
}

void pixels_multiply(Pixel* destination, const Pixel* source, std::uint32_t count)
{
    cpu_call<Picked<PixelsOp::multiply>>(destination, source, count, 0);
}

void pixels_blend_scaled(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t factor)
{
    cpu_call<Picked<PixelsOp::blend_scaled>>(destination, source, count, factor);
}

void pixels_blend(Pixel* destination, const Pixel* source, std::uint32_t count)
{
    cpu_call<Picked<PixelsOp::blend>>(destination, source, count, 0);
}

void pixels_blend_sparse(Pixel* destination, const Pixel* source, std::uint32_t count)
{
    cpu_call<Picked<PixelsOp::blend_sparse>>(destination, source, count, 0);
}

void pixels_blend_dimmed(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t amount)
{
    cpu_call<Picked<PixelsOp::blend_dimmed>>(destination, source, count, amount);
}
