// Vector variants of the scene's per-point loops: the renderer's inner loop and
// the lighting. Compiled for the baseline: each function carries its own target,
// and the callers pick it only when the CPU can run it. The SSE2 loop is the
// baseline's own (in WebAssembly, SIMD128).
//
// The renderer's column arithmetic runs on a block of points at once; the stores
// keep list order, because the point drawn last on a pixel must keep it. The
// SSE2 and AVX2 loops store one point at a time; the AVX-512 one scatters, whose
// writes are ordered by lane. The loop is bound by its stores: wider blocks of
// scalar stores only cost more lane extractions (measured slower than AVX2 on Zen 4).
//
// A run's last partial block is worked as a whole one, as the pixel runs finish
// theirs: its lanes past the run are neither read nor written (masked loads, or
// composed 2-, 4- and 8-byte ones for SSE2 and 16-bit data) and are cut from the
// mask of points drawn.
#include <bit>
#include <cstring>

#include "cpu/simd.h"
#include "demo/scene/scene_model.h"
#include "demo/scene/scene_variants.h"

namespace {

// Two copies of a colour side by side: one 8-byte store sets both pixels of a point.
inline void store_pair(Pixel* at, std::uint64_t pair)
{
    std::memcpy(at, &pair, sizeof pair);
}

// The points of a last partial block, in lane order: a loop over the set bits,
// not a test per lane whose outcomes vary with the run's length.
template <int N>
inline void store_points(Pixel* row, const std::int32_t (&columns)[N], const std::uint64_t (&pairs)[N],
                         unsigned points)
{
    for (; points; points &= points - 1) {
        const int i = std::countr_zero(points);
        store_pair(row + columns[i], pairs[i]);
    }
}

template <int N>
inline void store_block(Pixel* row, const std::int32_t (&columns)[N], const std::uint64_t (&pairs)[N], unsigned inside,
                        unsigned all)
{
    if (inside == all) {
        for (int i = 0; i < N; ++i)
            store_pair(row + columns[i], pairs[i]);
    } else {
        for (int i = 0; i < N; ++i)
            if (inside >> i & 1)
                store_pair(row + columns[i], pairs[i]);
    }
}

// Multiplying by a 32-bit coefficient in 16-bit halves, as SSE2's one 32-bit
// product of pairs (madd) allows: c = hi * 65536 + lo with lo the signed low half,
// so z c + x s = (z lo_c + x lo_s) + ((z hi_c + x hi_s) << 16) modulo 2^32: the
// scalar loop's sum, for any coefficients. (The even/odd 64-bit products that give
// a 32-bit mullo in SSE2 took longer than the scalar loop in WebAssembly.)
// The weights of one (z, x) pair: lo_c and lo_s, or hi_c and hi_s.
inline std::int32_t madd_weights(std::int32_t for_z, std::int32_t for_x)
{
    return std::int32_t(std::uint32_t(std::uint16_t(for_x)) << 16 | std::uint16_t(for_z));
}

inline std::int16_t high_half(std::int32_t c)
{
    return std::int16_t((std::uint32_t(c) - std::uint32_t(std::int32_t(std::int16_t(c)))) >> 16);
}

// SSE2's last partial block is composed in general registers from loads of 8, 4
// and 2 bytes, each from the run or, when the run has no such part, from here.
alignas(8) constexpr std::uint8_t NOTHING[8] = {};

inline std::uint64_t load_bytes8(const void* at)
{
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
}

inline std::uint32_t load_bytes4(const void* at)
{
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The first n (1 to 7) of eight 16-bit values, the rest zero.
inline __m128i load16_part(const std::int16_t* at, int n)
{
    const std::int16_t* const rest = at + (n & 4);
    const std::uint64_t four = load_bytes8(n & 4 ? static_cast<const void*>(at) : NOTHING);
    const std::uint64_t two = load_bytes4(n & 2 ? static_cast<const void*>(rest) : NOTHING);
    std::uint16_t one;
    std::memcpy(&one, n & 1 ? static_cast<const void*>(rest + (n & 2)) : NOTHING, 2);
    const std::uint64_t last = two | std::uint64_t(one) << (16 * (n & 2));
    const std::uint64_t in_high = 0 - std::uint64_t(n >> 2 & 1);
    return _mm_set_epi64x(std::int64_t(last & in_high), std::int64_t(four | (last & ~in_high)));
}

// The first n (1 to 7) of eight Pixels in two vectors, the rest zero.
struct PixelsPart {
    __m128i low, high;
};

inline PixelsPart load32_part(const Pixel* at, int n)
{
    std::uint64_t pairs[4];
    for (int j = 0; j < 3; ++j)
        pairs[j] = load_bytes8(n >= 2 * j + 2 ? static_cast<const void*>(at + 2 * j) : NOTHING);
    pairs[3] = 0;
    // An odd last Pixel: the low half of pair n / 2.
    const std::uint64_t odd = load_bytes4(n & 1 ? static_cast<const void*>(at + n - 1) : NOTHING);
    for (int j = 0; j < 4; ++j)
        pairs[j] |= odd & (0 - std::uint64_t(j == n >> 1));
    return {_mm_set_epi64x(std::int64_t(pairs[1]), std::int64_t(pairs[0])),
            _mm_set_epi64x(std::int64_t(pairs[3]), std::int64_t(pairs[2]))};
}

// The columns of four points whose (z, x) pairs are interleaved in zx.
inline __m128i columns4(__m128i zx, __m128i low, __m128i high, __m128i vcenter)
{
    const __m128i p = _mm_add_epi32(_mm_madd_epi16(zx, low), _mm_slli_epi32(_mm_madd_epi16(zx, high), 16));
    return _mm_add_epi32(_mm_srai_epi32(p, 16), vcenter);
}

#if CPU_X86

// The columns of eight points: center_x + ((zc cos + xc sin) >> 16), the
// scalar loop's formula, for both render loops.
CPU_TARGET_AVX2 inline __m256i columns8(__m128i zc, __m128i xc, __m256i vcos, __m256i vsin, __m256i vcenter)
{
    const __m256i z = _mm256_cvtepi16_epi32(zc);
    const __m256i x = _mm256_cvtepi16_epi32(xc);
    const __m256i p = _mm256_add_epi32(_mm256_mullo_epi32(z, vcos), _mm256_mullo_epi32(x, vsin));
    return _mm256_add_epi32(_mm256_srai_epi32(p, 16), vcenter);
}

// The first n (1 to 7) of eight 16-bit values, the rest zero: the whole pairs by
// a masked load, the last value by itself (when n is even, again: the same value).
// No branch: runs' tails vary in length at random.
CPU_TARGET_AVX2 inline __m128i load16_part_avx2(const std::int16_t* at, int n)
{
    const __m128i pairs = _mm_maskload_epi32(reinterpret_cast<const int*>(at),
                                             _mm_cmpgt_epi32(_mm_set1_epi32(n >> 1), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128i last_lane =
        _mm_cmpeq_epi16(_mm_set1_epi16(std::int16_t(n - 1)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm_or_si128(pairs, _mm_and_si128(_mm_set1_epi16(at[n - 1]), last_lane));
}

#endif  // CPU_X86

}  // namespace

// The SSE2 loop's constants: the weights of the products in 16-bit halves, the
// centre, and the bounds of the columns drawn.
struct Sse2Draw {
    __m128i low, high, vcenter, flip, limit;
};

// One block of eight points, z and x their zc and xc, c0 and c1 their colours:
// the points that fall inside the row are drawn, in order; in a Last block, only
// those of lanes (a bit each).
template <bool Last>
static inline void draw8_sse2(Pixel* row, const Sse2Draw& d, __m128i z, __m128i x, __m128i c0, __m128i c1,
                              unsigned lanes)
{
    const __m128i column0 = columns4(_mm_unpacklo_epi16(z, x), d.low, d.high, d.vcenter);
    const __m128i column1 = columns4(_mm_unpackhi_epi16(z, x), d.low, d.high, d.vcenter);
    const __m128i inside0 = _mm_cmpgt_epi32(d.limit, _mm_xor_si128(column0, d.flip));
    const __m128i inside1 = _mm_cmpgt_epi32(d.limit, _mm_xor_si128(column1, d.flip));
    const unsigned inside = unsigned(_mm_movemask_ps(_mm_castsi128_ps(inside0))) |
                            unsigned(_mm_movemask_ps(_mm_castsi128_ps(inside1))) << 4;

    alignas(16) std::int32_t columns[8];
    alignas(16) std::uint64_t pairs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(columns), column0);
    _mm_store_si128(reinterpret_cast<__m128i*>(columns + 4), column1);
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi32(c0, c0));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 2), _mm_unpackhi_epi32(c0, c0));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 4), _mm_unpacklo_epi32(c1, c1));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 6), _mm_unpackhi_epi32(c1, c1));
    if constexpr (Last)
        store_points(row, columns, pairs, inside & lanes);
    else
        store_block(row, columns, pairs, inside, 0xFFu);
}

// Eight points a block: the AVX2 loop's steps, the products in 16-bit halves.
void scene_draw_run_sse2(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                         const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count)
{
    // x is drawn when 0 <= x < width - 1: as unsigned, x < width - 1; compared
    // signed after flipping the top bit.
    const Sse2Draw d = {
        _mm_set1_epi32(madd_weights(std::int16_t(cosine), std::int16_t(sine))),
        _mm_set1_epi32(madd_weights(high_half(cosine), high_half(sine))),
        _mm_set1_epi32(center_x),
        _mm_set1_epi32(INT32_MIN),
        _mm_set1_epi32(std::int32_t(std::uint32_t(width - 1) ^ 0x80000000u)),
    };

    int k = 0;
    for (; k + 8 <= count; k += 8)
        draw8_sse2<false>(row, d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(zc + k)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(xc + k)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + k)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + k + 4)), 0xFFu);
    if (const int n = count - k; n > 0) {
        const PixelsPart c = load32_part(color + k, n);
        draw8_sse2<true>(row, d, load16_part(zc + k, n), load16_part(xc + k, n), c.low, c.high, (1u << n) - 1);
    }
}

#if CPU_X86

// As draw8_sse2, the columns of the block given.
template <bool Last>
CPU_TARGET_AVX2 static inline void draw8_avx2(Pixel* row, __m256i column, __m256i flip, __m256i limit, __m256i c,
                                              unsigned lanes)
{
    const __m256i inside_v = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(column, flip));
    const unsigned inside = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(inside_v)));

    alignas(32) std::int32_t columns[8];
    alignas(32) std::uint64_t pairs[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns), column);
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs),
                       _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + 4),
                       _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)));
    if constexpr (Last)
        store_points(row, columns, pairs, inside & lanes);
    else
        store_block(row, columns, pairs, inside, 0xFFu);
}

CPU_TARGET_AVX2 void scene_draw_run_avx2(Pixel* row, int width, int center_x, std::int32_t sine,
                                                          std::int32_t cosine, const std::int16_t* zc,
                                                          const std::int16_t* xc, const Pixel* color, int count)
{
    const __m256i vcos = _mm256_set1_epi32(cosine);
    const __m256i vsin = _mm256_set1_epi32(sine);
    const __m256i vcenter = _mm256_set1_epi32(center_x);
    // x is drawn when 0 <= x < width - 1: as unsigned, x < width - 1; compared
    // signed after flipping the top bit.
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    const __m256i limit = _mm256_set1_epi32(std::int32_t(std::uint32_t(width - 1) ^ 0x80000000u));

    // The last partial block's loads and arithmetic come first, off the path of
    // the stores; its stores still come last, in list order.
    const int whole = count & ~7, n = count - whole;
    __m256i tail_column = _mm256_setzero_si256(), tail_color = _mm256_setzero_si256();
    if (n > 0) {
        tail_column = columns8(load16_part_avx2(zc + whole, n), load16_part_avx2(xc + whole, n), vcos, vsin, vcenter);
        tail_color = load_first32_avx2(color + whole, unsigned(n));
    }
    for (int k = 0; k < whole; k += 8) {
        const __m256i column = columns8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zc + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(xc + k)), vcos, vsin, vcenter);
        const __m256i colors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + k));
        draw8_avx2<false>(row, column, flip, limit, colors, 0xFFu);
    }
    if (n > 0)
        draw8_avx2<true>(row, tail_column, flip, limit, tail_color, (1u << n) - 1);
}

// The points of lanes whose columns fall inside the row, as one scatter of the
// colour pairs.
CPU_TARGET_AVX512 static inline void draw8_avx512(Pixel* row, __m256i column, __m256i limit, __m256i c,
                                                  __mmask8 lanes)
{
    const __mmask8 inside = _mm256_mask_cmplt_epu32_mask(lanes, column, limit);
    // The zero-masking forms: the plain ones trip g++ 12's maybe-uninitialized warning.
    const __m512i c64 = _mm512_maskz_cvtepu32_epi64(0xFF, c);
    const __m512i pairs = _mm512_or_si512(c64, _mm512_maskz_slli_epi64(0xFF, c64, 32));
    _mm512_mask_i32scatter_epi64(row, inside, column, pairs, 4);
}

// Eight points a scatter: a scatter's writes to overlapping places land in lane
// order, so the point drawn last on a pixel keeps it, as in the scalar loop.
CPU_TARGET_AVX512 void scene_draw_run_avx512(Pixel* row, int width, int center_x,
                                                                        std::int32_t sine, std::int32_t cosine,
                                                                        const std::int16_t* zc,
                                                                        const std::int16_t* xc, const Pixel* color,
                                                                        int count)
{
    const __m256i vcos = _mm256_set1_epi32(cosine);
    const __m256i vsin = _mm256_set1_epi32(sine);
    const __m256i vcenter = _mm256_set1_epi32(center_x);
    // x is drawn when 0 <= x < width - 1: as unsigned, x < width - 1.
    const __m256i limit = _mm256_set1_epi32(width - 1);

    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i column = columns8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zc + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(xc + k)), vcos, vsin, vcenter);
        draw8_avx512(row, column, limit, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + k)), 0xFF);
    }
    if (const int n = count - k; n > 0) {
        const __mmask8 lanes = __mmask8((1u << n) - 1);
        const __m256i column = columns8(_mm_maskz_loadu_epi16(lanes, zc + k), _mm_maskz_loadu_epi16(lanes, xc + k),
                                        vcos, vsin, vcenter);
        draw8_avx512(row, column, limit, _mm256_maskz_loadu_epi32(lanes, color + k), lanes);
    }
}

// One channel of three texels averaged, dropping the fraction: the division by 3
// as a multiply, exact for sums up to 765.
CPU_TARGET_AVX2 static inline __m256i average3(__m256i t1, __m256i t2, __m256i t3, int shift)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(t1, shift), byte),
                                                          _mm256_and_si256(_mm256_srli_epi32(t2, shift), byte)),
                                         _mm256_and_si256(_mm256_srli_epi32(t3, shift), byte));
    return _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(0xAAAB)), 17);
}

// The lit colours of eight points from their texels and brightness b: the
// channel averages and the brightness rule's masks.
CPU_TARGET_AVX2 static inline __m256i lit8(__m256i t1, __m256i t2, __m256i t3, __m256i b)
{
    const __m256i red_mask = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    const __m256i green_mask = _mm256_set1_epi32(0x00FF0000);
    const __m256i r =
        _mm256_and_si256(_mm256_mullo_epi32(_mm256_slli_epi32(average3(t1, t2, t3, 16), 16), b), red_mask);
    const __m256i g =
        _mm256_and_si256(_mm256_mullo_epi32(_mm256_slli_epi32(average3(t1, t2, t3, 8), 8), b), green_mask);
    const __m256i bl = _mm256_mullo_epi32(average3(t1, t2, t3, 0), b);
    return _mm256_srli_epi32(_mm256_or_si256(_mm256_or_si256(r, g), bl), 8);
}

// Eight points at a time, three texel gathers each; the last few under a mask.
CPU_TARGET_AVX2 void scene_light_avx2(const Pixel* texture)
{
    const int* const texels = reinterpret_cast<const int*>(texture);

    int i = 0;
    for (; i + 8 <= MODEL_POINTS; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&model_x[i]));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&model_y[i]));
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&model_z[i]));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&model_color[i]));
        const __m256i t1 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(_mm256_slli_epi32(y, 9), x), 4);
        const __m256i t2 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(_mm256_slli_epi32(z, 9), x), 4);
        const __m256i t3 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(_mm256_slli_epi32(y, 9), z), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&model_color[i]), lit8(t1, t2, t3, b));
    }
    if (const int n = MODEL_POINTS - i; n > 0) {
        const __m256i lanes = first32_mask(unsigned(n));
        const __m256i x = _mm256_maskload_epi32(&model_x[i], lanes);
        const __m256i y = _mm256_maskload_epi32(&model_y[i], lanes);
        const __m256i z = _mm256_maskload_epi32(&model_z[i], lanes);
        const __m256i b = _mm256_maskload_epi32(reinterpret_cast<const int*>(&model_color[i]), lanes);
        const __m256i none = _mm256_setzero_si256();
        const __m256i t1 =
            _mm256_mask_i32gather_epi32(none, texels, _mm256_add_epi32(_mm256_slli_epi32(y, 9), x), lanes, 4);
        const __m256i t2 =
            _mm256_mask_i32gather_epi32(none, texels, _mm256_add_epi32(_mm256_slli_epi32(z, 9), x), lanes, 4);
        const __m256i t3 =
            _mm256_mask_i32gather_epi32(none, texels, _mm256_add_epi32(_mm256_slli_epi32(y, 9), z), lanes, 4);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(&model_color[i]), lanes, lit8(t1, t2, t3, b));
    }
}

#endif  // CPU_X86
