// Which instruction sets this process uses. The CPU is asked once, on first use;
// the environment variable MORVAIN_CPU (scalar, sse2, avx2, avx512) caps the
// choice for the whole process. Every family of vector variants (renderer,
// lighting, converters, pixel runs) picks through here and nowhere else.
#pragma once

// Ordered: each level includes the ones before it. avx512 is F, BW and VL together.
enum class CpuLevel { scalar, sse2, avx2, avx512 };

// The widest level this CPU and its operating system can run, whatever the cap.
// Tests and benchmarks use it to run every variant the machine has.
bool cpu_supports(CpuLevel level);

// The widest level the process picks variants for: the CPU's, capped by MORVAIN_CPU.
CpuLevel cpu_level();

// The level a MORVAIN_CPU value leaves of widest, in *level: the smaller of the
// two; an unset (nullptr) or empty value leaves widest. false for a value that
// names no level (widest is kept; cpu_level() says so once on stderr).
bool cpu_cap(const char* asked, CpuLevel widest, CpuLevel* level);

// Intel's cores (the renderer picks its AVX-512 loop only where it was measured faster).
bool cpu_is_intel();
