// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelViewSize.h"

#include <cmath>

namespace quadrel {

int ZoomedSide(int Side, int Zoom) {
  return static_cast<int>(std::nearbyint(static_cast<double>(Side * Zoom) / MaxZoom));
}

} // namespace quadrel
