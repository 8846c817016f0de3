// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quadrel {

// A point in view pixels: x to the right, y downwards.
struct TPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend constexpr bool operator==(const TPoint &, const TPoint &) = default;
};

} // namespace quadrel
