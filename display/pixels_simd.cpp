// Vector variants of the pixel-run operations: SSE2 for any x86-64, AVX2 and
// AVX-512 on functions that carry their own target and run only when the CPU can.
//
// Each width is a set of primitives (a Level); each operation is written once
// over them (pixels_walk.h, built once per width within the width's target), and
// one walk serves every operation at every width: from a vector boundary of the
// destination on, whole vectors, then the last few Pixels as one vector under a
// mask (AVX-512's masks, AVX2's masked lanes, SSE2's 4- and 8-byte loads and
// stores: cpu/simd.h). Channels are worked in 16-bit lanes, even bytes (blue,
// red) apart from odd bytes (green, alpha).
#include "cpu/simd.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "display/pixels_variants.h"
#include "display/stream_threshold.h"

namespace {

// ---- SSE2: four Pixels per vector -------------------------------------------------

struct Sse2 {
    using V = __m128i;
    static constexpr std::uint32_t N = 4;
    // Aligning the stores buys nothing for 16-byte vectors.
    static constexpr std::uint32_t ALIGN_FROM = UINT32_MAX;

    static V load(const Pixel* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    template <bool Stream = false>
    static void store(Pixel* at, V v)
    {
        if constexpr (Stream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    }
    // The first n lanes (SSE2 works no first part: its stores are not aligned).
    using Mask = std::uint32_t;
    static Mask lanes(std::uint32_t n) { return n; }
    static V load_part(const Pixel* at, Mask n) { return load_first32(at, n); }
    static void store_part(Pixel* at, V v, Mask n) { store_first32(at, v, n); }
    // The Pixels before the first vector boundary: their own loads and stores
    // touch nothing beyond them.
    template <class Op>
    static void first_part(const Op& op, Pixel* d, const Pixel* s, std::uint32_t below)
    {
        op.part(d, s, lanes(N - below));
    }
    static V set32(std::uint32_t value) { return _mm_set1_epi32(std::int32_t(value)); }

    // The blend step on four Pixels; w holds each Pixel's weight in both 16-bit
    // halves. With t = floor((s - d) / 2), the rounding average of s and 255 - d
    // is t + 128 for every channel at once, and
    //   d + floor(t x w / 128) = d + floor((t + 128) x w / 128) - w,
    // where the floor is the high half of ((t + 128) << 8) x 2w and the unsigned
    // saturating subtraction of w is the clamp at 0 (the result never exceeds 255).
    static V blend(V s, V d, V w)
    {
        const V low = _mm_set1_epi16(0x00FF);
        const V t = _mm_avg_epu8(s, _mm_xor_si128(d, _mm_set1_epi32(-1)));
        const V w2 = _mm_add_epi16(w, w);
        const V even = _mm_mulhi_epu16(_mm_slli_epi16(t, 8), w2);
        const V odd = _mm_mulhi_epu16(_mm_andnot_si128(low, t), w2);
        const V r_even = _mm_subs_epu16(_mm_add_epi16(even, _mm_and_si128(d, low)), w);
        const V r_odd = _mm_subs_epu16(_mm_add_epi16(odd, _mm_srli_epi16(d, 8)), w);
        return _mm_or_si128(r_even, _mm_slli_epi16(r_odd, 8));
    }
    static V alpha(V s)
    {
        const V a = _mm_srli_epi32(s, 24);
        return _mm_or_si128(a, _mm_slli_epi32(a, 16));
    }
    // The weight of blend_scaled: (alpha x factor mod 65536) >> 8 in each 16-bit half.
    static V scaled(V a, V factor) { return _mm_srli_epi16(_mm_mullo_epi16(a, factor), 8); }
    static V factor(std::uint32_t f) { return _mm_set1_epi16(std::int16_t(f)); }
    // floor(s x d / 256) as the high half of (s x 256) x d, for even and odd bytes.
    static V multiply(V s, V d)
    {
        const V even = _mm_mulhi_epu16(_mm_and_si128(s, _mm_set1_epi16(0x00FF)), _mm_slli_epi16(d, 8));
        const V odd = _mm_mulhi_epu16(_mm_srli_epi16(s, 8), _mm_and_si128(d, _mm_set1_epi16(-256)));
        return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
    }
    static V less(V s, V amount) { return _mm_subs_epu8(s, amount); }

    // Sparse blending: which Pixels belong to a pair of two opaque ones.
    using Pairs = V;
    static bool invisible(V s)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128())) == 0xFFFF;
    }
    static Pairs opaque_pairs(V s)
    {
        const V opaque = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255));
        return _mm_and_si128(opaque, _mm_shuffle_epi32(opaque, _MM_SHUFFLE(2, 3, 0, 1)));
    }
    static bool all(Pairs p) { return _mm_movemask_epi8(p) == 0xFFFF; }
    static V select(Pairs p, V s, V blended) { return _mm_or_si128(_mm_and_si128(p, s), _mm_andnot_si128(p, blended)); }
    static void fence() { _mm_sfence(); }
};

#if CPU_X86

// ---- AVX2: eight Pixels per vector ------------------------------------------------

struct Avx2 {
    using V = __m256i;
    static constexpr std::uint32_t N = 8;
    static constexpr std::uint32_t ALIGN_FROM = 64;

    CPU_TARGET_AVX2 static V load(const Pixel* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
    template <bool Stream = false>
    CPU_TARGET_AVX2 static void store(Pixel* at, V v)
    {
        if constexpr (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
    }
    // Masked loads and stores of whole Pixels: the lanes outside the mask are
    // neither read nor written, and cannot fault.
    using Mask = __m256i;
    CPU_TARGET_AVX2 static Mask lanes(std::uint32_t n)
    {
        return first32_mask(n);
    }
    CPU_TARGET_AVX2 static Mask lanes_from(std::uint32_t k)
    {
        return _mm256_xor_si256(lanes(k), _mm256_set1_epi32(-1));
    }
    CPU_TARGET_AVX2 static V load_part(const Pixel* at, Mask m)
    {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(at), m);
    }
    CPU_TARGET_AVX2 static void store_part(Pixel* at, V v, Mask m)
    {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(at), m, v);
    }
    // The Pixels before the first vector boundary, as the upper lanes of the
    // vector at the boundary below: a masked store still spans its whole vector,
    // and one reaching into the next vector would hold up that vector's loads.
    template <class Op>
    CPU_TARGET_AVX2 static void first_part(const Op& op, Pixel* d, const Pixel* s, std::uint32_t below)
    {
        op.part(d - below, s - below, lanes_from(below));
    }
    CPU_TARGET_AVX2 static V set32(std::uint32_t value) { return _mm256_set1_epi32(std::int32_t(value)); }

    // As Sse2::blend.
    CPU_TARGET_AVX2 static V blend(V s, V d, V w)
    {
        const V low = _mm256_set1_epi16(0x00FF);
        const V t = _mm256_avg_epu8(s, _mm256_xor_si256(d, _mm256_set1_epi32(-1)));
        const V w2 = _mm256_add_epi16(w, w);
        const V even = _mm256_mulhi_epu16(_mm256_slli_epi16(t, 8), w2);
        const V odd = _mm256_mulhi_epu16(_mm256_andnot_si256(low, t), w2);
        const V r_even = _mm256_subs_epu16(_mm256_add_epi16(even, _mm256_and_si256(d, low)), w);
        const V r_odd = _mm256_subs_epu16(_mm256_add_epi16(odd, _mm256_srli_epi16(d, 8)), w);
        return _mm256_or_si256(r_even, _mm256_slli_epi16(r_odd, 8));
    }
    // One byte shuffle puts each Pixel's alpha into both 16-bit halves, high bytes zero.
    CPU_TARGET_AVX2 static V alpha(V s)
    {
        return _mm256_shuffle_epi8(
            s, _mm256_broadcastsi128_si256(_mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1)));
    }
    CPU_TARGET_AVX2 static V scaled(V a, V factor) { return _mm256_srli_epi16(_mm256_mullo_epi16(a, factor), 8); }
    CPU_TARGET_AVX2 static V factor(std::uint32_t f) { return _mm256_set1_epi16(std::int16_t(f)); }
    CPU_TARGET_AVX2 static V multiply(V s, V d)
    {
        const V even = _mm256_mulhi_epu16(_mm256_and_si256(s, _mm256_set1_epi16(0x00FF)), _mm256_slli_epi16(d, 8));
        const V odd = _mm256_mulhi_epu16(_mm256_srli_epi16(s, 8), _mm256_and_si256(d, _mm256_set1_epi16(-256)));
        return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
    }
    CPU_TARGET_AVX2 static V less(V s, V amount) { return _mm256_subs_epu8(s, amount); }

    // The two alpha bytes of the Pixel pair in each 64-bit lane.
    CPU_TARGET_AVX2 static V pair_alpha() { return _mm256_set1_epi64x(std::int64_t(0xFF000000FF000000u)); }
    using Pairs = V;
    CPU_TARGET_AVX2 static bool invisible(V s) { return _mm256_testz_si256(s, pair_alpha()); }
    CPU_TARGET_AVX2 static Pairs opaque_pairs(V s)
    {
        return _mm256_cmpeq_epi64(_mm256_and_si256(s, pair_alpha()), pair_alpha());
    }
    CPU_TARGET_AVX2 static bool all(Pairs p) { return _mm256_movemask_epi8(p) == -1; }
    CPU_TARGET_AVX2 static V select(Pairs p, V s, V blended) { return _mm256_blendv_epi8(blended, s, p); }
    static void fence() { _mm_sfence(); }
};

// ---- AVX-512: sixteen Pixels per vector, masks for the last few -------------------

struct Avx512 {
    using V = __m512i;
    static constexpr std::uint32_t N = 16;
    // A 64-byte access off a line boundary touches two lines, which costs twice on
    // Zen 4: runs long enough to pay for a masked first step start their stores on one.
    static constexpr std::uint32_t ALIGN_FROM = 64;

    using Mask = __mmask16;
    CPU_TARGET_AVX512 static Mask lanes(std::uint32_t n) { return Mask((1u << n) - 1); }
    CPU_TARGET_AVX512 static Mask lanes_from(std::uint32_t k) { return Mask(0xFFFFu << k); }
    CPU_TARGET_AVX512 static V load(const Pixel* at) { return _mm512_loadu_si512(at); }
    template <bool Stream = false>
    CPU_TARGET_AVX512 static void store(Pixel* at, V v)
    {
        if constexpr (Stream)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(at), v);
        else
            _mm512_storeu_si512(at, v);
    }
    CPU_TARGET_AVX512 static V load_part(const Pixel* at, Mask m) { return _mm512_maskz_loadu_epi32(m, at); }
    CPU_TARGET_AVX512 static void store_part(Pixel* at, V v, Mask m) { _mm512_mask_storeu_epi32(at, m, v); }
    // As Avx2::first_part.
    template <class Op>
    CPU_TARGET_AVX512 static void first_part(const Op& op, Pixel* d, const Pixel* s, std::uint32_t below)
    {
        op.part(d - below, s - below, lanes_from(below));
    }
    CPU_TARGET_AVX512 static V set32(std::uint32_t value) { return _mm512_set1_epi32(std::int32_t(value)); }

    // NOT d from d alone: written as XOR with ones, the compiler makes it a
    // three-input operation that also reads a stale register, chaining every
    // step to the one before.
    CPU_TARGET_AVX512 static V inverse(V d) { return _mm512_ternarylogic_epi32(d, d, d, 0x55); }

    // As Sse2::blend.
    CPU_TARGET_AVX512 static V blend(V s, V d, V w)
    {
        const V low = _mm512_set1_epi16(0x00FF);
        const V t = _mm512_avg_epu8(s, inverse(d));
        const V w2 = _mm512_add_epi16(w, w);
        const V even = _mm512_mulhi_epu16(_mm512_slli_epi16(t, 8), w2);
        const V odd = _mm512_mulhi_epu16(_mm512_and_si512(t, _mm512_set1_epi16(-256)), w2);
        const V r_even = _mm512_subs_epu16(_mm512_add_epi16(even, _mm512_and_si512(d, low)), w);
        const V r_odd = _mm512_subs_epu16(_mm512_add_epi16(odd, _mm512_srli_epi16(d, 8)), w);
        return _mm512_or_si512(r_even, _mm512_slli_epi16(r_odd, 8));
    }
    CPU_TARGET_AVX512 static V alpha(V s)
    {
        const auto low = std::int64_t(0xFF07FF07FF03FF03u), high = std::int64_t(0xFF0FFF0FFF0BFF0Bu);
        return _mm512_shuffle_epi8(s, _mm512_set4_epi64(high, low, high, low));
    }
    CPU_TARGET_AVX512 static V scaled(V a, V factor) { return _mm512_srli_epi16(_mm512_mullo_epi16(a, factor), 8); }
    CPU_TARGET_AVX512 static V factor(std::uint32_t f) { return _mm512_set1_epi16(std::int16_t(f)); }
    // The odd bytes' whole product is (s AND 0xFF00) x (d AND 0xFF00) / 65536,
    // whose high byte is the one wanted, in place; one three-input operation
    // keeps it and joins the even bytes.
    CPU_TARGET_AVX512 static V multiply(V s, V d)
    {
        const V high = _mm512_set1_epi16(-256);
        const V even = _mm512_mulhi_epu16(_mm512_and_si512(s, _mm512_set1_epi16(0x00FF)), _mm512_slli_epi16(d, 8));
        const V odd = _mm512_mulhi_epu16(_mm512_and_si512(s, high), _mm512_and_si512(d, high));
        return _mm512_ternarylogic_epi32(odd, high, even, 0xEA);  // (odd AND high) OR even
    }
    CPU_TARGET_AVX512 static V less(V s, V amount) { return _mm512_subs_epu8(s, amount); }

    CPU_TARGET_AVX512 static V pair_alpha() { return _mm512_set1_epi64(std::int64_t(0xFF000000FF000000u)); }
    using Pairs = __mmask8;
    CPU_TARGET_AVX512 static bool invisible(V s) { return _mm512_test_epi64_mask(s, pair_alpha()) == 0; }
    CPU_TARGET_AVX512 static Pairs opaque_pairs(V s)
    {
        return _mm512_cmpeq_epi64_mask(_mm512_and_si512(s, pair_alpha()), pair_alpha());
    }
    CPU_TARGET_AVX512 static bool all(Pairs p) { return p == 0xFF; }
    CPU_TARGET_AVX512 static V select(Pairs p, V s, V blended) { return _mm512_mask_blend_epi64(p, blended, s); }
    static void fence() { _mm_sfence(); }
};

#endif  // CPU_X86

// ---- The operations at every width ---------------------------------------------------

namespace sse2 {
using Level = Sse2;
#include "display/pixels_walk.h"
}  // namespace sse2

#if CPU_X86

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using Level = Avx2;
#include "display/pixels_walk.h"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
namespace avx512 {
using Level = Avx512;
#include "display/pixels_walk.h"
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Long runs whose source and destination lie apart by other than whole lines go
// to the AVX2 loop: with its stores on line boundaries, every 64-byte load would
// cross a line, and from memory (where such rows mostly come from) that costs
// more than the wider vector gains; a 32-byte load crosses every other time.
inline constexpr std::uint32_t LONG_RUN = 1024;

template <std::size_t op>
CPU_TARGET_AVX512 void run_avx512(Pixel* d, const Pixel* s, std::uint32_t count, std::uint32_t value)
{
    if (count >= LONG_RUN && (reinterpret_cast<std::uintptr_t>(s) - reinterpret_cast<std::uintptr_t>(d)) % 64)
        return avx2::RUNS[op](d, s, count, value);
    avx512::RUNS[op](d, s, count, value);
}

#endif  // CPU_X86

inline constexpr std::array<PixelsRun, 6> SCALAR_RUNS = {
    pixels_copy_scalar,  pixels_multiply_scalar,     pixels_blend_scaled_scalar,
    pixels_blend_scalar, pixels_blend_sparse_scalar, pixels_blend_dimmed_scalar,
};

// Each operation's variants at every width, from its one template.
template <PixelsOp op, std::size_t i = std::size_t(op)>
constexpr std::array<PixelsVariant, CPU_X86 ? 4 : 2> variants_of = {{
    {"scalar", SCALAR_RUNS[i], CpuLevel::scalar},
    {"sse2", sse2::RUNS[i], CpuLevel::sse2},
#if CPU_X86
    {"avx2", avx2::RUNS[i], CpuLevel::avx2},
    {"avx512", run_avx512<i>, CpuLevel::avx512},
#endif
}};

}  // namespace

std::span<const PixelsVariant> pixels_variants(PixelsOp op)
{
    switch (op) {
    case PixelsOp::copy: return variants_of<PixelsOp::copy>;
    case PixelsOp::multiply: return variants_of<PixelsOp::multiply>;
    case PixelsOp::blend_scaled: return variants_of<PixelsOp::blend_scaled>;
    case PixelsOp::blend: return variants_of<PixelsOp::blend>;
    case PixelsOp::blend_sparse: return variants_of<PixelsOp::blend_sparse>;
    case PixelsOp::blend_dimmed: return variants_of<PixelsOp::blend_dimmed>;
    }
    return {};
}
