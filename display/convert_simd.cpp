// Vector variants of the converters (SSE2, the x86-64 baseline; AVX2; AVX-512),
// each writing exactly the bytes of the scalar formulas in convert.cpp; which one
// runs is convert.cpp's choice. Compiled for the baseline: the wider functions
// carry their own target.
//
// No variant reads a Pixel past count or writes a byte past count x
// bytes-per-pixel. Every width finishes a row as the pixel runs finish theirs:
// its last Pixels as one step under a mask (convert_part; AVX-512 masks its
// loads and stores itself).
#include "cpu/simd.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/convert_variants.h"

namespace {

// The 16-bit formats as one formula: the kept bits of blue and red (p AND
// 0x00F800F8, one in each 16-bit half) are scaled into place by one multiply-add,
// green's kept bits are ORed in where they already are, and the whole is
// shifted down to the 16-bit value.
struct Pack16 {
    std::int16_t blue_factor, red_factor;
    std::int32_t green_mask;
    int shift;
};

constexpr Pack16 rgb565{4, 0x2000, 0xFC00, 5};  // b << 2 -> bits 5-9, r << 13 -> bits 16-20
constexpr Pack16 bgr565{0x2000, 4, 0xFC00, 5};
constexpr Pack16 rgb555{8, 0x2000, 0xF800, 6};  // b << 3 -> bits 6-10, r << 13 -> bits 16-20
constexpr Pack16 bgr555{0x2000, 8, 0xF800, 6};

constexpr std::int32_t factors(Pack16 f)
{
    return std::int32_t(std::uint32_t(std::uint16_t(f.red_factor)) << 16 | std::uint16_t(f.blue_factor));
}

constexpr std::int32_t RED_BLUE_KEPT = 0x00F800F8;

// Byte orders within each 16-byte lane: the three colour bytes of each Pixel,
// in display order; -1 gives a 0 byte.
#define SWAP_BYTES 2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1
#define RGB24_BYTES 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1
#define BGR24_BYTES 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1

inline std::size_t offset(std::uint32_t pixels, std::uint32_t bytes_per_pixel)
{
    return std::size_t(pixels) * bytes_per_pixel;
}

// ---- SSE2 -------------------------------------------------------------------

namespace sse2 {

// How a step's Pixels are loaded for the last part of a row (see convert_part).
struct Level {
    static constexpr std::uint32_t part_lanes = 4;
    // A vector of Pixels into an aligned buffer: n of them from at, zeros after.
    static void fill(Pixel* buffer, const Pixel* at, std::uint32_t n)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(buffer), load_first32(at, n));
    }
};

inline __m128i load(const Pixel* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline void store(std::uint8_t* at, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// Red and blue trade places and alpha becomes 0.
inline __m128i swap_red_blue(__m128i p)
{
    const __m128i red_blue = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
    const __m128i blue_red = _mm_shufflehi_epi16(_mm_shufflelo_epi16(red_blue, 0xB1), 0xB1);
    return _mm_or_si128(blue_red, _mm_and_si128(p, _mm_set1_epi32(0xFF00)));
}

struct Copy : Level {
    static constexpr std::uint32_t bytes = 4, block = 16, step = 4;
    static void convert_step(const Pixel* s, std::uint8_t* d) { store(d, load(s)); }
    // Each store right after its load: with all loads first, stores to a
    // destination off a line boundary measured up to a third slower on Intel.
    static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        for (int k = 0; k < 4; ++k)
            convert_step(s + 4 * k, d + 16 * k);
    }
};

struct Swap : Level {
    static constexpr std::uint32_t bytes = 4, block = 16, step = 4;
    static void convert_step(const Pixel* s, std::uint8_t* d) { store(d, swap_red_blue(load(s))); }
    static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        for (int k = 0; k < 4; ++k)
            convert_step(s + 4 * k, d + 16 * k);
    }
};

// Four Pixels as 12 bytes at the bottom of the register, the top 4 bytes 0.
template <bool Swap>
inline __m128i pack24(__m128i p)
{
    if constexpr (Swap)
        p = swap_red_blue(p);
    // In each 64-bit half the upper Pixel moves down a byte to follow the lower
    // one's three; then the upper half moves down two bytes to follow the lower.
    const __m128i lower = _mm_and_si128(p, _mm_set1_epi64x(0xFFFFFF));
    const __m128i upper = _mm_and_si128(_mm_srli_epi64(p, 8), _mm_set1_epi64x(0xFFFFFF000000));
    const __m128i halves = _mm_or_si128(lower, upper);
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
}

template <bool Swap>
struct Pack24 : Level {
    static constexpr std::uint32_t bytes = 3, block = 16, step = 4;
    static void convert_step(const Pixel* s, std::uint8_t* d)
    {
        const __m128i r = pack24<Swap>(load(s));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), r);
        const std::uint32_t last = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(r, 8)));
        std::memcpy(d + 8, &last, 4);
    }
    static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        const __m128i a = pack24<Swap>(load(s)), b = pack24<Swap>(load(s + 4));
        const __m128i c = pack24<Swap>(load(s + 8)), e = pack24<Swap>(load(s + 12));
        store(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        store(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        store(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
    }
};

// The value sign-extended from 16 bits, so that the signed narrowing keeps it exactly.
template <Pack16 F>
inline __m128i value16(__m128i p)
{
    const __m128i red_blue = _mm_madd_epi16(_mm_and_si128(p, _mm_set1_epi32(RED_BLUE_KEPT)),
                                            _mm_set1_epi32(factors(F)));
    const __m128i v = _mm_or_si128(red_blue, _mm_and_si128(p, _mm_set1_epi32(F.green_mask)));
    return _mm_srai_epi32(_mm_slli_epi32(v, 16 - F.shift), 16);
}

template <Pack16 F>
struct Pack16Row : Level {
    static constexpr std::uint32_t bytes = 2, block = 16, step = 8;
    static void convert_step(const Pixel* s, std::uint8_t* d)
    {
        store(d, _mm_packs_epi32(value16<F>(load(s)), value16<F>(load(s + 4))));
    }
    static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        convert_step(s, d);
        convert_step(s + 8, d + 16);
    }
};

}  // namespace sse2

// The last Pixels of a row, fewer than a step: one step on copies, loaded and
// stored as the vector loops finish every run (cpu/simd.h), the converted bytes
// through a buffer on the stack, so that nothing is read or written past the row.
// (AVX-512 masks its loads and stores instead.)
template <class F>
[[gnu::always_inline]] inline void convert_part(const Pixel* source, std::uint8_t* destination, std::uint32_t n)
{
    alignas(32) Pixel in[F::step];
    alignas(32) std::uint8_t out[F::step * F::bytes];
    for (std::uint32_t k = 0; k < F::step; k += F::part_lanes)  // as wide as the step's loads
        F::fill(in + k, source + k, n > k ? std::min(n - k, F::part_lanes) : 0);
    F::convert_step(in, out);
    std::memcpy(destination, out, offset(n, F::bytes));
}

// Whole blocks, then single steps, then the part: the loop of SSE2 and AVX2
// alike, inlined into each level's own function so that the steps compile for
// that level.
template <class F>
[[gnu::always_inline]] inline void run_steps(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    std::uint32_t i = 0;
    for (; count - i >= F::block; i += F::block)
        F::convert_block(source + i, destination + offset(i, F::bytes));
    for (; count - i >= F::step; i += F::step)
        F::convert_step(source + i, destination + offset(i, F::bytes));
    if (i < count)
        convert_part<F>(source + i, destination + offset(i, F::bytes), count - i);
}

template <class F>
void run_sse2(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    run_steps<F>(source, destination, count);
}

#if CPU_X86

// ---- AVX2 -------------------------------------------------------------------

namespace avx2 {

// As sse2::Level.
struct Level {
    static constexpr std::uint32_t part_lanes = 8;
    CPU_TARGET_AVX2 static void fill(Pixel* buffer, const Pixel* at, std::uint32_t n)
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(buffer), load_first32_avx2(at, n));
    }
};

CPU_TARGET_AVX2 inline __m256i load(const Pixel* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

CPU_TARGET_AVX2 inline void store(std::uint8_t* at, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

CPU_TARGET_AVX2 inline __m256i lanes(__m128i bytes)
{
    return _mm256_broadcastsi128_si256(bytes);
}

struct Copy : Level {
    static constexpr std::uint32_t bytes = 4, block = 32, step = 8;
    CPU_TARGET_AVX2 static void convert_step(const Pixel* s, std::uint8_t* d) { store(d, load(s)); }
    // As sse2::Copy::convert_block.
    CPU_TARGET_AVX2 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        for (int k = 0; k < 4; ++k)
            convert_step(s + 8 * k, d + 32 * k);
    }
};

struct Swap : Level {
    static constexpr std::uint32_t bytes = 4, block = 32, step = 8;
    CPU_TARGET_AVX2 static void convert_step(const Pixel* s, std::uint8_t* d)
    {
        store(d, _mm256_shuffle_epi8(load(s), lanes(_mm_setr_epi8(SWAP_BYTES))));
    }
    CPU_TARGET_AVX2 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        for (int k = 0; k < 4; ++k)
            convert_step(s + 8 * k, d + 32 * k);
    }
};

// Each lane packs its four Pixels into its low 12 bytes; the permutes then join
// the lanes' 32-bit pieces: per 8 Pixels the pieces 0,1,2 and 4,5,6 in order.
template <bool Swap>
CPU_TARGET_AVX2 inline __m256i pack24(__m256i p)
{
    return Swap ? _mm256_shuffle_epi8(p, lanes(_mm_setr_epi8(BGR24_BYTES)))
                : _mm256_shuffle_epi8(p, lanes(_mm_setr_epi8(RGB24_BYTES)));
}

struct Three {
    __m256i first, second, third;
};

// 32 Pixels as 96 bytes: each source's six pieces are placed where its output
// vectors want them, and neighbours are blended. (Two-source permutes do the
// same in fewer instructions but measured slower on Zen 4.)
template <bool Swap>
CPU_TARGET_AVX2 inline Three pack24_block(const Pixel* s)
{
    const __m256i a = _mm256_permutevar8x32_epi32(pack24<Swap>(load(s)), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    const __m256i b = _mm256_permutevar8x32_epi32(pack24<Swap>(load(s + 8)), _mm256_setr_epi32(2, 4, 5, 6, 3, 7, 0, 1));
    const __m256i c = _mm256_permutevar8x32_epi32(pack24<Swap>(load(s + 16)), _mm256_setr_epi32(5, 6, 3, 7, 0, 1, 2, 4));
    const __m256i e = _mm256_permutevar8x32_epi32(pack24<Swap>(load(s + 24)), _mm256_setr_epi32(3, 7, 0, 1, 2, 4, 5, 6));
    return {_mm256_blend_epi32(a, b, 0xC0), _mm256_blend_epi32(b, c, 0xF0), _mm256_blend_epi32(c, e, 0xFC)};
}

template <bool Swap>
struct Pack24 : Level {
    static constexpr std::uint32_t bytes = 3, block = 32, step = 8;
    CPU_TARGET_AVX2 static void convert_step(const Pixel* s, std::uint8_t* d)
    {
        const __m256i r = _mm256_permutevar8x32_epi32(pack24<Swap>(load(s)), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(r));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(r, 1));
    }
    CPU_TARGET_AVX2 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        const Three r = pack24_block<Swap>(s);
        store(d, r.first);
        store(d + 32, r.second);
        store(d + 64, r.third);
    }
};

template <Pack16 F>
CPU_TARGET_AVX2 inline __m256i value16(__m256i p)
{
    const __m256i red_blue = _mm256_madd_epi16(_mm256_and_si256(p, _mm256_set1_epi32(RED_BLUE_KEPT)),
                                               _mm256_set1_epi32(factors(F)));
    const __m256i v = _mm256_or_si256(red_blue, _mm256_and_si256(p, _mm256_set1_epi32(F.green_mask)));
    return _mm256_srli_epi32(v, F.shift);
}

template <Pack16 F>
struct Pack16Row : Level {
    static constexpr std::uint32_t bytes = 2, block = 32, step = 16;
    // The narrowing works within 128-bit lanes; one permute puts the halves in order.
    CPU_TARGET_AVX2 static void convert_step(const Pixel* s, std::uint8_t* d)
    {
        const __m256i packed = _mm256_packus_epi32(value16<F>(load(s)), value16<F>(load(s + 8)));
        store(d, _mm256_permute4x64_epi64(packed, 0xD8));
    }
    CPU_TARGET_AVX2 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        convert_step(s, d);
        convert_step(s + 16, d + 32);
    }
};

}  // namespace avx2

// Pixels before a 4-byte format's destination reaches a 32-byte boundary, for
// rows long enough to gain by it, else 0: on Intel's cores, 32-byte stores
// across lines made the wider loops slower than SSE2's.
inline constexpr std::uint32_t ALIGN_FROM = 64;

template <class F>
inline std::uint32_t pixels_to_align32(const std::uint8_t* destination, std::uint32_t count)
{
    const auto address = reinterpret_cast<std::uintptr_t>(destination);
    if (F::bytes != 4 || count < ALIGN_FROM || address % 4)
        return 0;
    return std::uint32_t(-address & 31) / 4;
}

template <class F>
CPU_TARGET_AVX2 void run_avx2(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    if (const std::uint32_t head = pixels_to_align32<F>(destination, count)) {
        convert_part<F>(source, destination, head);
        source += head;
        destination += offset(head, F::bytes);
        count -= head;
    }
    run_steps<F>(source, destination, count);
}

// ---- AVX-512 ----------------------------------------------------------------

// AVX-512's instructions on 256-bit vectors: masked loads and stores for the
// ends of a row, three-input logic, two-source permutes. Zen 4 splits 512-bit
// operations in two, and full-width vectors measured no faster there.
namespace avx512 {

CPU_TARGET_AVX512 inline __m256i load(const Pixel* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Up to 8 Pixels; the Pixels past n are neither read nor able to fault.
CPU_TARGET_AVX512 inline __m256i load_part(const Pixel* at, std::uint32_t n)
{
    return _mm256_maskz_loadu_epi32(__mmask8((1u << n) - 1), at);
}

template <bool Stream>
CPU_TARGET_AVX512 inline void store(std::uint8_t* at, __m256i v)
{
    if constexpr (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

CPU_TARGET_AVX512 inline void store_bytes(std::uint8_t* at, __m256i v, std::uint32_t n)
{
    _mm256_mask_storeu_epi8(at, __mmask32((std::uint64_t(1) << n) - 1), v);
}

// Each block writes whole 32-byte vectors; convert_part does up to step Pixels.
struct Copy {
    static constexpr std::uint32_t bytes = 4, block = 32, step = 8;
    // As sse2::Copy::convert_block.
    template <bool Stream>
    CPU_TARGET_AVX512 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        for (int k = 0; k < 4; ++k)
            store<Stream>(d + 32 * k, load(s + 8 * k));
    }
    CPU_TARGET_AVX512 static void convert_part(const Pixel* s, std::uint8_t* d, std::uint32_t n)
    {
        _mm256_mask_storeu_epi32(d, __mmask8((1u << n) - 1), load_part(s, n));
    }
};

struct Swap {
    static constexpr std::uint32_t bytes = 4, block = 32, step = 8;
    CPU_TARGET_AVX512 static __m256i swap(__m256i p) { return _mm256_shuffle_epi8(p, avx2::lanes(_mm_setr_epi8(SWAP_BYTES))); }
    template <bool Stream>
    CPU_TARGET_AVX512 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        for (int k = 0; k < 4; ++k)
            store<Stream>(d + 32 * k, swap(load(s + 8 * k)));
    }
    CPU_TARGET_AVX512 static void convert_part(const Pixel* s, std::uint8_t* d, std::uint32_t n)
    {
        _mm256_mask_storeu_epi32(d, __mmask8((1u << n) - 1), swap(load_part(s, n)));
    }
};

template <bool Swap>
struct Pack24 {
    static constexpr std::uint32_t bytes = 3, block = 32, step = 8;
    template <bool Stream>
    CPU_TARGET_AVX512 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        const avx2::Three r = avx2::pack24_block<Swap>(s);
        store<Stream>(d, r.first);
        store<Stream>(d + 32, r.second);
        store<Stream>(d + 64, r.third);
    }
    CPU_TARGET_AVX512 static void convert_part(const Pixel* s, std::uint8_t* d, std::uint32_t n)
    {
        const __m256i pieces = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
        store_bytes(d, _mm256_permutevar8x32_epi32(avx2::pack24<Swap>(load_part(s, n)), pieces), 3 * n);
    }
};

template <Pack16 F>
CPU_TARGET_AVX512 inline __m256i value16(__m256i p)
{
    const __m256i red_blue = _mm256_madd_epi16(_mm256_and_si256(p, _mm256_set1_epi32(RED_BLUE_KEPT)),
                                               _mm256_set1_epi32(factors(F)));
    // (p AND green_mask) OR red_blue in one instruction
    const __m256i v = _mm256_ternarylogic_epi32(p, _mm256_set1_epi32(F.green_mask), red_blue, 0xEA);
    return _mm256_srli_epi32(v, F.shift);
}

// 32 Pixels a block in two 32-byte vectors.
template <Pack16 F>
struct Pack16Narrow {
    static constexpr std::uint32_t bytes = 2, block = 32, step = 8;
    // The low 16 bits of each 32-bit value, from two vectors, in order.
    CPU_TARGET_AVX512 static __m256i pack(const Pixel* s)
    {
        const __m256i low_words = _mm256_setr_epi16(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        return _mm256_permutex2var_epi16(value16<F>(load(s)), low_words, value16<F>(load(s + 8)));
    }
    template <bool Stream>
    CPU_TARGET_AVX512 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        store<Stream>(d, pack(s));
        store<Stream>(d + 32, pack(s + 16));
    }
    CPU_TARGET_AVX512 static void convert_part(const Pixel* s, std::uint8_t* d, std::uint32_t n)
    {
        _mm256_mask_cvtepi32_storeu_epi16(d, __mmask8((1u << n) - 1), value16<F>(load_part(s, n)));
    }
};

// 32 Pixels a block in one 64-byte vector: fewer instructions, the narrow block's
// loads for long rows whose source lies off a line boundary (see run_avx512).
template <Pack16 F>
struct Pack16Row : Pack16Narrow<F> {
    using Narrow = Pack16Narrow<F>;
    CPU_TARGET_AVX512 static __m512i value16_wide(__m512i p)
    {
        const __m512i red_blue = _mm512_madd_epi16(_mm512_and_si512(p, _mm512_set1_epi32(RED_BLUE_KEPT)),
                                                   _mm512_set1_epi32(factors(F)));
        const __m512i v = _mm512_ternarylogic_epi32(p, _mm512_set1_epi32(F.green_mask), red_blue, 0xEA);
        return _mm512_srli_epi32(v, F.shift);
    }
    template <bool Stream>
    CPU_TARGET_AVX512 static void convert_block(const Pixel* s, std::uint8_t* d)
    {
        const __m512i low_words = _mm512_setr_epi32(0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010,
                                                    0x00160014, 0x001A0018, 0x001E001C, 0x00220020, 0x00260024,
                                                    0x002A0028, 0x002E002C, 0x00320030, 0x00360034, 0x003A0038,
                                                    0x003E003C);
        const __m512i packed = _mm512_permutex2var_epi16(value16_wide(_mm512_loadu_si512(s)), low_words,
                                                         value16_wide(_mm512_loadu_si512(s + 16)));
        if constexpr (Stream)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(d), packed);
        else
            _mm512_storeu_si512(d, packed);
    }
};

// Pixels to convert before the destination reaches a line boundary, or more
// than any row when pixels of this size never land on one. Streaming from a line
// boundary on fills whole lines with non-temporal stores: a line they fill only
// in part is written to memory in pieces.
inline std::uint32_t pixels_to_align(const std::uint8_t* destination, std::uint32_t bytes_per_pixel)
{
    const auto gap = std::uint32_t(-reinterpret_cast<std::uintptr_t>(destination) & 63);
    if (bytes_per_pixel == 3)
        return gap * 43 & 63;  // 3 x 43 = 1 (mod 64)
    return gap % bytes_per_pixel ? UINT32_MAX : gap / bytes_per_pixel;
}

}  // namespace avx512

template <class F>
CPU_TARGET_AVX512 void convert_parts(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; i += F::step)
        F::convert_part(source + i, destination + offset(i, F::bytes), std::min(count - i, F::step));
}

// Stream: whole blocks go to memory with non-temporal stores, which need an
// aligned destination; the Pixels before the first boundary take ordinary ones,
// and a destination that never meets a boundary takes ordinary stores throughout.
template <class F, bool Stream>
[[gnu::always_inline]] inline void rows_avx512(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    std::uint32_t i = 0;
    if constexpr (Stream) {
        const std::uint32_t head = avx512::pixels_to_align(destination, F::bytes);
        if (head <= count && count - head >= F::block) {
            convert_parts<F>(source, destination, head);
            for (i = head; count - i >= F::block; i += F::block)
                F::template convert_block<true>(source + i, destination + offset(i, F::bytes));
            _mm_sfence();  // order the streamed stores before whatever follows the call
        }
    } else if (const std::uint32_t head = pixels_to_align32<F>(destination, count)) {
        F::convert_part(source, destination, head);
        i = head;
    }
    for (; count - i >= F::block; i += F::block)
        F::template convert_block<false>(source + i, destination + offset(i, F::bytes));
    convert_parts<F>(source + i, destination + offset(i, F::bytes), count - i);
}

// Rows this long mostly come from frames beyond the caches, where a 64-byte load
// that crosses a line costs more than the wider vector gains; a 32-byte one
// crosses every other time. So such rows whose blocks' source lies off a line
// boundary take the narrow blocks.
inline constexpr std::uint32_t LONG_ROW = 1024;

template <class F, bool Stream>
CPU_TARGET_AVX512 void run_avx512(const Pixel* source, std::uint8_t* destination, std::uint32_t count)
{
    if constexpr (requires { typename F::Narrow; }) {
        // where the blocks start: after the Pixels that align a streamed destination
        std::uint32_t first = Stream ? avx512::pixels_to_align(destination, F::bytes) : 0;
        first = first <= count ? first : 0;
        if (count >= LONG_ROW && (reinterpret_cast<std::uintptr_t>(source) + 4 * first) % 64)
            return rows_avx512<typename F::Narrow, Stream>(source, destination, count);
    }
    rows_avx512<F, Stream>(source, destination, count);
}

#define WIDE(step) avx2::step, avx512::step
#else
#define WIDE(step) void, void
#endif  // CPU_X86

// Each format's variants at every width, from its step templates; Streamed adds
// the AVX-512 one with non-temporal stores. (Streamed 24-bit rows measured slower
// than cached ones even beyond the caches: see docs/performance.md.)
template <ConvertRow* Scalar, class Sse2, class Avx2, class Avx512, bool Streamed = true>
constexpr auto variants_of = [] {
    std::array<ConvertVariant, CPU_X86 ? 4 + Streamed : 2> all{{
        {"scalar", Scalar, CpuLevel::scalar},
        {"sse2", run_sse2<Sse2>, CpuLevel::sse2},
    }};
#if CPU_X86
    all[2] = {"avx2", run_avx2<Avx2>, CpuLevel::avx2};
    all[3] = {"avx512", run_avx512<Avx512, false>, CpuLevel::avx512};
    if constexpr (Streamed)
        all[4] = {"avx512-stream", run_avx512<Avx512, true>, CpuLevel::avx512, true};
#endif
    return all;
}();

}  // namespace

std::span<const ConvertVariant> convert_variants(ConvertId format)
{
    switch (format) {
    case ConvertId::xrgb8888: return variants_of<convert_xrgb8888_scalar, sse2::Copy, WIDE(Copy)>;
    case ConvertId::xbgr8888: return variants_of<convert_xbgr8888_scalar, sse2::Swap, WIDE(Swap)>;
    case ConvertId::rgb888: return variants_of<convert_rgb888_scalar, sse2::Pack24<false>, WIDE(Pack24<false>), false>;
    case ConvertId::bgr888: return variants_of<convert_bgr888_scalar, sse2::Pack24<true>, WIDE(Pack24<true>), false>;
    case ConvertId::rgb565: return variants_of<convert_rgb565_scalar, sse2::Pack16Row<rgb565>, WIDE(Pack16Row<rgb565>)>;
    case ConvertId::bgr565: return variants_of<convert_bgr565_scalar, sse2::Pack16Row<bgr565>, WIDE(Pack16Row<bgr565>)>;
    case ConvertId::rgb555: return variants_of<convert_rgb555_scalar, sse2::Pack16Row<rgb555>, WIDE(Pack16Row<rgb555>)>;
    case ConvertId::bgr555: return variants_of<convert_bgr555_scalar, sse2::Pack16Row<bgr555>, WIDE(Pack16Row<bgr555>)>;
    }
    return {};
}
