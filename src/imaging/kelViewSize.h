// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The size of a photo's view at the program's zoom (0..100 %): what the window shows, what a
// crop is cut from and what placements are computed for must all round alike.

namespace quadrel {

inline constexpr int MaxZoom = 100;

// Side * Zoom / 100 rounded half to even, the product in 32 bits as the zoom always took it.
int ZoomedSide(int Side, int Zoom);

} // namespace quadrel
