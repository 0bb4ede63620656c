// Vector variants of the pixel-run operations: SSE2 for any x86-64, AVX2 and
// AVX-512 on functions that carry their own target and run only when the CPU can.
// Channels are worked in 16-bit lanes, even bytes (blue, red) apart from odd
// bytes (green, alpha). SSE2 and AVX2 leave the end of a run to the next narrower
// variant; AVX-512 works it under a mask.
#include "cpu/simd.h"

#include <cstdint>

#include "display/pixels_variants.h"

namespace {

// The two alpha bytes of the Pixel pair in a 64-bit lane; sparse blending copies
// a pair exactly when both are 255.
constexpr std::uint64_t PAIR_ALPHA = 0xFF000000FF000000u;

inline bool aligned_pixels(const Pixel* at)
{
    return (reinterpret_cast<std::uintptr_t>(at) & 3) == 0;
}

inline unsigned misalignment(const Pixel* at, unsigned bytes)
{
    return unsigned(reinterpret_cast<std::uintptr_t>(at) & (bytes - 1));
}

// ---- SSE2: four Pixels per vector -------------------------------------------------

inline __m128i load4(const Pixel* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline void store4(Pixel* at, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// The blend step on four Pixels; w holds each Pixel's weight in both 16-bit halves.
// With t = floor((s - d) / 2), the rounding average of s and 255 - d is t + 128
// for every channel at once, and
//   d + floor(t x w / 128) = d + floor((t + 128) x w / 128) - w,
// where the floor is the high half of ((t + 128) << 8) x 2w and the unsigned
// saturating subtraction of w is the clamp at 0 (the result never exceeds 255).
inline __m128i blend4(__m128i s, __m128i d, __m128i w)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i t = _mm_avg_epu8(s, _mm_xor_si128(d, _mm_set1_epi32(-1)));
    const __m128i w2 = _mm_add_epi16(w, w);
    const __m128i even = _mm_mulhi_epu16(_mm_slli_epi16(t, 8), w2);
    const __m128i odd = _mm_mulhi_epu16(_mm_andnot_si128(low, t), w2);
    const __m128i r_even = _mm_subs_epu16(_mm_add_epi16(even, _mm_and_si128(d, low)), w);
    const __m128i r_odd = _mm_subs_epu16(_mm_add_epi16(odd, _mm_srli_epi16(d, 8)), w);
    return _mm_or_si128(r_even, _mm_slli_epi16(r_odd, 8));
}

inline __m128i alpha4(__m128i s)
{
    const __m128i a = _mm_srli_epi32(s, 24);
    return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

// floor(s x d / 256) as the high half of (s x 256) x d, for even and odd bytes.
inline __m128i multiply4(__m128i s, __m128i d)
{
    const __m128i even = _mm_mulhi_epu16(_mm_and_si128(s, _mm_set1_epi16(0x00FF)), _mm_slli_epi16(d, 8));
    const __m128i odd = _mm_mulhi_epu16(_mm_srli_epi16(s, 8), _mm_and_si128(d, _mm_set1_epi16(-256)));
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}

#if CPU_X86

// ---- AVX2: eight Pixels per vector ------------------------------------------------

CPU_TARGET_AVX2 inline __m256i load8(const Pixel* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

CPU_TARGET_AVX2 inline void store8(Pixel* at, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// As blend4.
CPU_TARGET_AVX2 inline __m256i blend8(__m256i s, __m256i d, __m256i w)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i t = _mm256_avg_epu8(s, _mm256_xor_si256(d, _mm256_set1_epi32(-1)));
    const __m256i w2 = _mm256_add_epi16(w, w);
    const __m256i even = _mm256_mulhi_epu16(_mm256_slli_epi16(t, 8), w2);
    const __m256i odd = _mm256_mulhi_epu16(_mm256_andnot_si256(low, t), w2);
    const __m256i r_even = _mm256_subs_epu16(_mm256_add_epi16(even, _mm256_and_si256(d, low)), w);
    const __m256i r_odd = _mm256_subs_epu16(_mm256_add_epi16(odd, _mm256_srli_epi16(d, 8)), w);
    return _mm256_or_si256(r_even, _mm256_slli_epi16(r_odd, 8));
}

// One byte shuffle puts each Pixel's alpha into both 16-bit halves, high bytes zero.
CPU_TARGET_AVX2 inline __m256i alpha8(__m256i s)
{
    const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                            3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(s, spread);
}

CPU_TARGET_AVX2 inline __m256i multiply8(__m256i s, __m256i d)
{
    const __m256i even =
        _mm256_mulhi_epu16(_mm256_and_si256(s, _mm256_set1_epi16(0x00FF)), _mm256_slli_epi16(d, 8));
    const __m256i odd = _mm256_mulhi_epu16(_mm256_srli_epi16(s, 8), _mm256_and_si256(d, _mm256_set1_epi16(-256)));
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
}

// ---- AVX-512: sixteen Pixels per vector; the end of a run goes through masks ------

CPU_TARGET_AVX512 inline __m512i load16(const Pixel* at)
{
    return _mm512_loadu_si512(at);
}

CPU_TARGET_AVX512 inline void store16(Pixel* at, __m512i v)
{
    _mm512_storeu_si512(at, v);
}

CPU_TARGET_AVX512 inline __mmask16 first(std::uint32_t n)
{
    return __mmask16((1u << n) - 1);
}

// As blend4.
CPU_TARGET_AVX512 inline __m512i blend16(__m512i s, __m512i d, __m512i w)
{
    const __m512i low = _mm512_set1_epi16(0x00FF);
    const __m512i t = _mm512_avg_epu8(s, _mm512_xor_si512(d, _mm512_set1_epi32(-1)));
    const __m512i w2 = _mm512_add_epi16(w, w);
    const __m512i even = _mm512_mulhi_epu16(_mm512_slli_epi16(t, 8), w2);
    const __m512i odd = _mm512_mulhi_epu16(_mm512_andnot_si512(low, t), w2);
    const __m512i r_even = _mm512_subs_epu16(_mm512_add_epi16(even, _mm512_and_si512(d, low)), w);
    const __m512i r_odd = _mm512_subs_epu16(_mm512_add_epi16(odd, _mm512_srli_epi16(d, 8)), w);
    return _mm512_or_si512(r_even, _mm512_slli_epi16(r_odd, 8));
}

CPU_TARGET_AVX512 inline __m512i alpha16(__m512i s)
{
    const __m512i spread = _mm512_broadcast_i32x4(
        _mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    return _mm512_shuffle_epi8(s, spread);
}

CPU_TARGET_AVX512 inline __m512i multiply16(__m512i s, __m512i d)
{
    const __m512i even =
        _mm512_mulhi_epu16(_mm512_and_si512(s, _mm512_set1_epi16(0x00FF)), _mm512_slli_epi16(d, 8));
    const __m512i odd = _mm512_mulhi_epu16(_mm512_srli_epi16(s, 8), _mm512_and_si512(d, _mm512_set1_epi16(-256)));
    return _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
}

#endif  // CPU_X86

}  // namespace

// ---- SSE2 ---------------------------------------------------------------------------

void pixels_copy_sse2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    if (std::uint64_t(count) * 8 >= STREAM_MIN_BYTES && aligned_pixels(destination)) {
        // Streaming stores need an aligned destination; one that is not even
        // Pixel-aligned never gets there and takes the ordinary stores.
        i = ((16 - misalignment(destination, 16)) & 15) / 4;
        pixels_copy_scalar(destination, source, i, 0);
        for (; i + 4 <= count; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(destination + i), load4(source + i));
        _mm_sfence();
    } else {
        for (; i + 16 <= count; i += 16) {  // a cache line per step: one vector a step runs at half speed
            const __m128i a = load4(source + i);
            const __m128i b = load4(source + i + 4);
            const __m128i c = load4(source + i + 8);
            const __m128i d = load4(source + i + 12);
            store4(destination + i, a);
            store4(destination + i + 4, b);
            store4(destination + i + 8, c);
            store4(destination + i + 12, d);
        }
        for (; i + 4 <= count; i += 4)
            store4(destination + i, load4(source + i));
    }
    pixels_copy_scalar(destination + i, source + i, count - i, 0);
}

void pixels_multiply_sse2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        store4(destination + i, multiply4(load4(source + i), load4(destination + i)));
    pixels_multiply_scalar(destination + i, source + i, count - i, 0);
}

void pixels_blend_scaled_sse2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t factor)
{
    const __m128i f = _mm_set1_epi16(std::int16_t(factor));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = load4(source + i);
        const __m128i w = _mm_srli_epi16(_mm_mullo_epi16(alpha4(s), f), 8);
        store4(destination + i, blend4(s, load4(destination + i), w));
    }
    pixels_blend_scaled_scalar(destination + i, source + i, count - i, factor);
}

void pixels_blend_sse2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = load4(source + i);
        store4(destination + i, blend4(s, load4(destination + i), alpha4(s)));
    }
    pixels_blend_scalar(destination + i, source + i, count - i, 0);
}

void pixels_blend_sparse_sse2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {  // i stays even: vectors hold whole pairs
        const __m128i s = load4(source + i);
        const __m128i a = _mm_and_si128(s, alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF)
            continue;
        const __m128i opaque = _mm_cmpeq_epi32(a, alpha);
        const __m128i pair = _mm_and_si128(opaque, _mm_shuffle_epi32(opaque, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i blended = blend4(s, load4(destination + i), alpha4(s));
        store4(destination + i, _mm_or_si128(_mm_and_si128(pair, s), _mm_andnot_si128(pair, blended)));
    }
    pixels_blend_sparse_scalar(destination + i, source + i, count - i, 0);
}

void pixels_blend_dimmed_sse2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t amount)
{
    const __m128i less = _mm_set1_epi32(std::int32_t(amount));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_subs_epu8(load4(source + i), less);
        store4(destination + i, blend4(s, load4(destination + i), alpha4(s)));
    }
    pixels_blend_dimmed_scalar(destination + i, source + i, count - i, amount);
}

#if CPU_X86

// ---- AVX2 ---------------------------------------------------------------------------

CPU_TARGET_AVX2 void pixels_copy_avx2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    if (std::uint64_t(count) * 8 >= STREAM_MIN_BYTES && aligned_pixels(destination)) {
        i = ((32 - misalignment(destination, 32)) & 31) / 4;
        pixels_copy_scalar(destination, source, i, 0);
        for (; i + 8 <= count; i += 8)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(destination + i), load8(source + i));
        _mm_sfence();
    } else {
        for (; i + 16 <= count; i += 16) {
            const __m256i a = load8(source + i);
            const __m256i b = load8(source + i + 8);
            store8(destination + i, a);
            store8(destination + i + 8, b);
        }
    }
    pixels_copy_sse2(destination + i, source + i, count - i, 0);
}

CPU_TARGET_AVX2 void pixels_multiply_avx2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        store8(destination + i, multiply8(load8(source + i), load8(destination + i)));
    pixels_multiply_sse2(destination + i, source + i, count - i, 0);
}

CPU_TARGET_AVX2 void pixels_blend_scaled_avx2(Pixel* destination, const Pixel* source, std::uint32_t count,
                                          std::uint32_t factor)
{
    const __m256i f = _mm256_set1_epi16(std::int16_t(factor));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = load8(source + i);
        const __m256i w = _mm256_srli_epi16(_mm256_mullo_epi16(alpha8(s), f), 8);
        store8(destination + i, blend8(s, load8(destination + i), w));
    }
    pixels_blend_scaled_sse2(destination + i, source + i, count - i, factor);
}

CPU_TARGET_AVX2 void pixels_blend_avx2(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = load8(source + i);
        store8(destination + i, blend8(s, load8(destination + i), alpha8(s)));
    }
    pixels_blend_sse2(destination + i, source + i, count - i, 0);
}

CPU_TARGET_AVX2 void pixels_blend_sparse_avx2(Pixel* destination, const Pixel* source, std::uint32_t count,
                                          std::uint32_t)
{
    const __m256i pair_alpha = _mm256_set1_epi64x(std::int64_t(PAIR_ALPHA));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {  // i stays even: vectors hold whole pairs
        const __m256i s = load8(source + i);
        if (_mm256_testz_si256(s, pair_alpha))
            continue;
        const __m256i pair = _mm256_cmpeq_epi64(_mm256_and_si256(s, pair_alpha), pair_alpha);
        if (_mm256_movemask_epi8(pair) == -1) {
            store8(destination + i, s);
            continue;
        }
        const __m256i blended = blend8(s, load8(destination + i), alpha8(s));
        store8(destination + i, _mm256_blendv_epi8(blended, s, pair));
    }
    pixels_blend_sparse_sse2(destination + i, source + i, count - i, 0);
}

CPU_TARGET_AVX2 void pixels_blend_dimmed_avx2(Pixel* destination, const Pixel* source, std::uint32_t count,
                                          std::uint32_t amount)
{
    const __m256i less = _mm256_set1_epi32(std::int32_t(amount));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_subs_epu8(load8(source + i), less);
        store8(destination + i, blend8(s, load8(destination + i), alpha8(s)));
    }
    pixels_blend_dimmed_sse2(destination + i, source + i, count - i, amount);
}

// ---- AVX-512 ------------------------------------------------------------------------

CPU_TARGET_AVX512 void pixels_copy_avx512(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    if (std::uint64_t(count) * 8 >= STREAM_MIN_BYTES && aligned_pixels(destination)) {
        i = ((64 - misalignment(destination, 64)) & 63) / 4;
        _mm512_mask_storeu_epi32(destination, first(i), _mm512_maskz_loadu_epi32(first(i), source));
        for (; i + 16 <= count; i += 16)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(destination + i), load16(source + i));
        _mm_sfence();
    } else {
        for (; i + 32 <= count; i += 32) {
            const __m512i a = load16(source + i);
            const __m512i b = load16(source + i + 16);
            store16(destination + i, a);
            store16(destination + i + 16, b);
        }
        if (i + 16 <= count) {
            store16(destination + i, load16(source + i));
            i += 16;
        }
    }
    const __mmask16 rest = first(count - i);
    _mm512_mask_storeu_epi32(destination + i, rest, _mm512_maskz_loadu_epi32(rest, source + i));
}

CPU_TARGET_AVX512 void pixels_multiply_avx512(Pixel* destination, const Pixel* source, std::uint32_t count,
                                          std::uint32_t)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16)
        store16(destination + i, multiply16(load16(source + i), load16(destination + i)));
    if (i < count) {
        const __mmask16 rest = first(count - i);
        const __m512i s = _mm512_maskz_loadu_epi32(rest, source + i);
        const __m512i d = _mm512_maskz_loadu_epi32(rest, destination + i);
        _mm512_mask_storeu_epi32(destination + i, rest, multiply16(s, d));
    }
}

CPU_TARGET_AVX512 void pixels_blend_scaled_avx512(Pixel* destination, const Pixel* source, std::uint32_t count,
                                              std::uint32_t factor)
{
    const __m512i f = _mm512_set1_epi16(std::int16_t(factor));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = load16(source + i);
        const __m512i w = _mm512_srli_epi16(_mm512_mullo_epi16(alpha16(s), f), 8);
        store16(destination + i, blend16(s, load16(destination + i), w));
    }
    if (i < count) {
        const __mmask16 rest = first(count - i);
        const __m512i s = _mm512_maskz_loadu_epi32(rest, source + i);
        const __m512i d = _mm512_maskz_loadu_epi32(rest, destination + i);
        const __m512i w = _mm512_srli_epi16(_mm512_mullo_epi16(alpha16(s), f), 8);
        _mm512_mask_storeu_epi32(destination + i, rest, blend16(s, d, w));
    }
}

CPU_TARGET_AVX512 void pixels_blend_avx512(Pixel* destination, const Pixel* source, std::uint32_t count, std::uint32_t)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = load16(source + i);
        store16(destination + i, blend16(s, load16(destination + i), alpha16(s)));
    }
    if (i < count) {
        const __mmask16 rest = first(count - i);
        const __m512i s = _mm512_maskz_loadu_epi32(rest, source + i);
        const __m512i d = _mm512_maskz_loadu_epi32(rest, destination + i);
        _mm512_mask_storeu_epi32(destination + i, rest, blend16(s, d, alpha16(s)));
    }
}

namespace {

// Sixteen Pixels of a sparse blend, whole pairs only; take marks those in the run.
CPU_TARGET_AVX512 inline void sparse16(Pixel* destination, const Pixel* source, __mmask16 take)
{
    const __m512i pair_alpha = _mm512_set1_epi64(std::int64_t(PAIR_ALPHA));
    const __m512i s = _mm512_maskz_loadu_epi32(take, source);
    if (_mm512_test_epi64_mask(s, pair_alpha) == 0)
        return;
    const __mmask8 pair = _mm512_cmpeq_epi64_mask(_mm512_and_si512(s, pair_alpha), pair_alpha);
    if (pair == 0xFF) {
        _mm512_mask_storeu_epi32(destination, take, s);
        return;
    }
    const __m512i d = _mm512_maskz_loadu_epi32(take, destination);
    _mm512_mask_storeu_epi32(destination, take, _mm512_mask_blend_epi64(pair, blend16(s, d, alpha16(s)), s));
}

}  // namespace

CPU_TARGET_AVX512 void pixels_blend_sparse_avx512(Pixel* destination, const Pixel* source, std::uint32_t count,
                                              std::uint32_t)
{
    // i stays even, so vectors hold whole pairs. A short last vector is loaded
    // with zeros beyond the run: an odd last Pixel then pairs with a transparent
    // one, which is never an opaque pair, so it is blended as it must be.
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16)
        sparse16(destination + i, source + i, 0xFFFF);
    if (i < count)
        sparse16(destination + i, source + i, first(count - i));
}

CPU_TARGET_AVX512 void pixels_blend_dimmed_avx512(Pixel* destination, const Pixel* source, std::uint32_t count,
                                              std::uint32_t amount)
{
    const __m512i less = _mm512_set1_epi32(std::int32_t(amount));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_subs_epu8(load16(source + i), less);
        store16(destination + i, blend16(s, load16(destination + i), alpha16(s)));
    }
    if (i < count) {
        const __mmask16 rest = first(count - i);
        const __m512i s = _mm512_subs_epu8(_mm512_maskz_loadu_epi32(rest, source + i), less);
        const __m512i d = _mm512_maskz_loadu_epi32(rest, destination + i);
        _mm512_mask_storeu_epi32(destination + i, rest, blend16(s, d, alpha16(s)));
    }
}

#endif  // CPU_X86
