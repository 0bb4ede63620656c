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
