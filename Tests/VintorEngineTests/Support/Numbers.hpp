#pragma once

// Values the tests feed where the code must not trust a number.

#include <limits>

namespace vintor::testpictures {

inline constexpr double nan_ = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf_ = std::numeric_limits<double>::infinity();

} // namespace vintor::testpictures
