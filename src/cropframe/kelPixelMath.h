// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quadrel {

// Pixel coordinates are 32-bit, but frames can be dragged far off the photo: sums and
// rounded results that leave the range stick at its ends instead of wrapping.
inline std::int32_t ClampPixel(std::int64_t Value) {
  constexpr std::int64_t Lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t Highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(Value < Lowest ? Lowest : (Value > Highest ? Highest : Value));
}

// Round half to even under the default rounding mode; NaN, which only a caller's own sine
// or cosine can bring in, lands on 0.
inline std::int32_t RoundPixel(long double Value) {
  const long double Rounded = std::nearbyint(Value);
  if (std::isnan(Rounded)) {
    return 0;
  }
  if (Rounded <= static_cast<long double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (Rounded >= static_cast<long double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(Rounded);
}

inline std::int32_t AddPixel(std::int32_t A, std::int32_t B) {
  return ClampPixel(static_cast<std::int64_t>(A) + B);
}

inline std::int32_t SubPixel(std::int32_t A, std::int32_t B) {
  return ClampPixel(static_cast<std::int64_t>(A) - B);
}

// Halving a sum or a difference is exact in 64 bits and always fits back in 32.
inline std::int32_t HalfSum(std::int32_t A, std::int32_t B) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(A) + B) / 2);
}

} // namespace quadrel
