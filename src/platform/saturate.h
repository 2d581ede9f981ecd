#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace movra {

// The nearest int. Arithmetic on numbers from the host or a camera is done in 64 bits and comes
// back through here.
constexpr int SaturateToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The integer part, limited to the range of int. Not-a-number gives 0.
inline int TruncateToInt(double value) {
  return std::isnan(value) ? 0 : static_cast<int>(std::clamp<double>(value, INT_MIN, INT_MAX));
}

}  // namespace movra
