#pragma once

// Where the artboard export benchmark and its peer put the four 1920 x 1080
// boards on the 6000 x 4000 photo: a two-by-two grid, 100 pixels apart.

#include <array>
#include <cstdint>

namespace vintor::bench {

inline constexpr int64_t boardW = 1920, boardH = 1080;
inline constexpr std::array<std::array<int64_t, 2>, 4> boardCorners{{{0, 0}, {2020, 0}, {0, 1180}, {2020, 1180}}};

} // namespace vintor::bench
