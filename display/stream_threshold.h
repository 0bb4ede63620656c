// Where the pixel work stores past the cache: a frame or run that moves this many
// bytes (read plus written) would only push everything else out of the cache, and
// goes to memory faster with streaming stores; smaller ones stay in the cache,
// where the next reader finds them. Measured between 1920 x 1080 and 2560 x 1440
// frames (see docs/performance.md).
#pragma once

#include <cstdint>

inline constexpr std::uint64_t STREAM_MIN_BYTES = std::uint64_t(24) << 20;
