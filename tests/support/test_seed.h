// Random data in tests: a seed per test, printed on failure and replayable. The seed
// is gtest's --gtest_random_seed=N when given (nonzero), else a new one each run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

inline std::uint32_t test_seed()
{
    const int given = GTEST_FLAG_GET(random_seed);
    if (given > 0)
        return std::uint32_t(given);
    // gtest takes seeds from 1 to 99999: a new seed stays within what can be replayed.
    return std::random_device{}() % 99999 + 1;
}

// "seed N; rerun with --gtest_random_seed=N", for SCOPED_TRACE or a failure message.
inline std::string seed_note(std::uint32_t seed)
{
    return "seed " + std::to_string(seed) + "; rerun with --gtest_random_seed=" + std::to_string(seed);
}
