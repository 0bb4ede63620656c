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

// The columns of four points whose (z, x) pairs are interleaved in zx.
inline __m128i columns4(__m128i zx, __m128i low, __m128i high, __m128i vcenter)
{
    const __m128i p = _mm_add_epi32(_mm_madd_epi16(zx, low), _mm_slli_epi32(_mm_madd_epi16(zx, high), 16));
    return _mm_add_epi32(_mm_srai_epi32(p, 16), vcenter);
}

#if CPU_X86

// The columns of eight points: center_x + ((zc cos + xc sin) >> 16), the
// scalar loop's formula, for both render loops.
CPU_TARGET_AVX2 inline __m256i columns8(const std::int16_t* zc, const std::int16_t* xc, __m256i vcos,
                                                        __m256i vsin, __m256i vcenter)
{
    const __m256i z = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zc)));
    const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xc)));
    const __m256i p = _mm256_add_epi32(_mm256_mullo_epi32(z, vcos), _mm256_mullo_epi32(x, vsin));
    return _mm256_add_epi32(_mm256_srai_epi32(p, 16), vcenter);
}

#endif  // CPU_X86

}  // namespace

// Eight points a block: the AVX2 loop's steps, the products in 16-bit halves.
void scene_draw_run_sse2(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                         const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count)
{
    const __m128i low = _mm_set1_epi32(madd_weights(std::int16_t(cosine), std::int16_t(sine)));
    const __m128i high = _mm_set1_epi32(madd_weights(high_half(cosine), high_half(sine)));
    const __m128i vcenter = _mm_set1_epi32(center_x);
    // x is drawn when 0 <= x < width - 1: as unsigned, x < width - 1; compared
    // signed after flipping the top bit.
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_set1_epi32(std::int32_t(std::uint32_t(width - 1) ^ 0x80000000u));

    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zc + k));
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xc + k));
        const __m128i column0 = columns4(_mm_unpacklo_epi16(z, x), low, high, vcenter);
        const __m128i column1 = columns4(_mm_unpackhi_epi16(z, x), low, high, vcenter);
        const __m128i inside0 = _mm_cmpgt_epi32(limit, _mm_xor_si128(column0, flip));
        const __m128i inside1 = _mm_cmpgt_epi32(limit, _mm_xor_si128(column1, flip));
        const unsigned inside = unsigned(_mm_movemask_ps(_mm_castsi128_ps(inside0))) |
                                unsigned(_mm_movemask_ps(_mm_castsi128_ps(inside1))) << 4;

        alignas(16) std::int32_t columns[8];
        alignas(16) std::uint64_t pairs[8];
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + k));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + k + 4));
        _mm_store_si128(reinterpret_cast<__m128i*>(columns), column0);
        _mm_store_si128(reinterpret_cast<__m128i*>(columns + 4), column1);
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi32(c0, c0));
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 2), _mm_unpackhi_epi32(c0, c0));
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 4), _mm_unpacklo_epi32(c1, c1));
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 6), _mm_unpackhi_epi32(c1, c1));
        store_block(row, columns, pairs, inside, 0xFFu);
    }
    scene_draw_run_scalar(row, width, center_x, sine, cosine, zc + k, xc + k, color + k, count - k);
}

#if CPU_X86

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
    const __m256i dup_lo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i dup_hi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);

    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i column = columns8(zc + k, xc + k, vcos, vsin, vcenter);
        const __m256i inside_v = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(column, flip));
        const unsigned inside = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(inside_v)));

        alignas(32) std::int32_t columns[8];
        alignas(32) std::uint64_t pairs[8];
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + k));
        _mm256_store_si256(reinterpret_cast<__m256i*>(columns), column);
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairs), _mm256_permutevar8x32_epi32(c, dup_lo));
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + 4), _mm256_permutevar8x32_epi32(c, dup_hi));
        store_block(row, columns, pairs, inside, 0xFFu);
    }
    scene_draw_run_scalar(row, width, center_x, sine, cosine, zc + k, xc + k, color + k, count - k);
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
        const __m256i column = columns8(zc + k, xc + k, vcos, vsin, vcenter);
        const __mmask8 inside = _mm256_cmplt_epu32_mask(column, limit);
        // The zero-masking forms: the plain ones trip g++ 12's maybe-uninitialized warning.
        const __m512i c =
            _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + k)));
        const __m512i pairs = _mm512_or_si512(c, _mm512_maskz_slli_epi64(0xFF, c, 32));
        _mm512_mask_i32scatter_epi64(row, inside, column, pairs, 4);
    }
    scene_draw_run_scalar(row, width, center_x, sine, cosine, zc + k, xc + k, color + k, count - k);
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

// Eight points at a time: three texel gathers, the channel averages and the
// brightness rule's masks.
CPU_TARGET_AVX2 void scene_light_avx2(const Pixel* texture)
{
    const __m256i red_mask = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    const __m256i green_mask = _mm256_set1_epi32(0x00FF0000);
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
        const __m256i r = _mm256_and_si256(_mm256_mullo_epi32(_mm256_slli_epi32(average3(t1, t2, t3, 16), 16), b),
                                           red_mask);
        const __m256i g = _mm256_and_si256(_mm256_mullo_epi32(_mm256_slli_epi32(average3(t1, t2, t3, 8), 8), b),
                                           green_mask);
        const __m256i bl = _mm256_mullo_epi32(average3(t1, t2, t3, 0), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&model_color[i]),
                            _mm256_srli_epi32(_mm256_or_si256(_mm256_or_si256(r, g), bl), 8));
    }
    for (; i < MODEL_POINTS; ++i)
        model_color[i] = scene_lit_color(texture[model_y[i] * MODEL_SIDE + model_x[i]],
                                          texture[model_z[i] * MODEL_SIDE + model_x[i]],
                                          texture[model_y[i] * MODEL_SIDE + model_z[i]], model_color[i]);
}

#endif  // CPU_X86
