// The one spelling of the vector targets and the one way to include the x86
// intrinsics. CPU_X86 guards everything wider than SSE2: elsewhere (WebAssembly)
// only the scalar and SSE2 variants exist.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define CPU_X86 1

// GCC 12's AVX-512 headers build "undefined" vectors by self-initialisation,
// which its own -Wmaybe-uninitialized then reports at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#define CPU_TARGET_AVX2 __attribute__((target("avx2")))
#define CPU_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

#else
#define CPU_X86 0
#if defined(__wasm_simd128__)
#include <emmintrin.h>  // SSE2, mapped onto WebAssembly SIMD by its compiler
#endif
#endif

// The one way the vector loops finish a run: its last few 32-bit lanes as a whole
// vector, the lanes past n neither read nor written (zeros when loaded). AVX-512
// masks its loads and stores itself; AVX2 masks whole lanes; SSE2 composes 4- and
// 8-byte loads and stores. (Never through a small buffer read back as a vector:
// a wide load of narrow stores waits for them to reach the cache.)
#if CPU_X86 || defined(__wasm_simd128__)
#include <cstring>

inline __m128i load_first32(const void* at, unsigned n)  // n <= 4
{
    const auto* p = static_cast<const unsigned char*>(at);
    const auto one = [](const unsigned char* q) {
        int v;
        std::memcpy(&v, q, 4);
        return _mm_cvtsi32_si128(v);
    };
    switch (n) {
    case 0: return _mm_setzero_si128();
    case 1: return one(p);
    case 2: return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    case 3: return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), one(p + 8));
    default: return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
}

inline void store_first32(void* at, __m128i v, unsigned n)  // n <= 4
{
    auto* p = static_cast<unsigned char*>(at);
    if (n >= 4)
        return _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    if (n >= 2)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (n % 2) {
        const int last = _mm_cvtsi128_si32(n == 1 ? v : _mm_srli_si128(v, 8));
        std::memcpy(p + 4 * (n - 1), &last, 4);
    }
}
#endif

#if CPU_X86
CPU_TARGET_AVX2 inline __m256i first32_mask(unsigned n)  // lanes 0 .. n - 1
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(int(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

CPU_TARGET_AVX2 inline __m256i load_first32_avx2(const void* at, unsigned n)  // n <= 8
{
    return _mm256_maskload_epi32(static_cast<const int*>(at), first32_mask(n));
}

CPU_TARGET_AVX2 inline void store_first32_avx2(void* at, __m256i v, unsigned n)  // n <= 8
{
    _mm256_maskstore_epi32(static_cast<int*>(at), first32_mask(n), v);
}
#endif
