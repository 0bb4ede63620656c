// The rotation tables: sine and cosine in 16.16 fixed point, filled once by
// framework_open and read by whatever turns things (the demo's renderer).
// A unit of their own, so that a program reading them carries nothing else.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int TRIG_ENTRIES = 16384;  // two turns of 8192 steps

// Entry i for the angle i x 3.141592 / 4096.
extern std::array<std::int32_t, TRIG_ENTRIES> sin_table;
extern std::array<std::int32_t, TRIG_ENTRIES> cos_table;

void build_trig_tables();
