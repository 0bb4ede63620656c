// The rotation tables, computed in double precision and truncated toward zero.
#include "runtime/trig.h"

#include <cmath>

std::array<std::int32_t, TRIG_ENTRIES> sin_table;
std::array<std::int32_t, TRIG_ENTRIES> cos_table;

void build_trig_tables()
{
    // 3.141592, not pi: the turn falls short of 2 pi by about 1.3e-6 radians,
    // and the tables must match that exactly.
    const double step = 3.141592 / 4096;
    for (int i = 0; i < TRIG_ENTRIES; ++i) {
        const double angle = i * step;
        sin_table[i] = std::int32_t(std::sin(angle) * 65536.0);  // truncation toward zero
        cos_table[i] = std::int32_t(std::cos(angle) * 65536.0);
    }
}
