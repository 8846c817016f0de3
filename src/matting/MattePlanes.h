// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole-image passes the matte is built from, on planes of one value per pixel, row by row.

#include <QImage>
#include <vector>

namespace quadrel {

using TMask = std::vector<unsigned char>;

// The pixels reachable from Seeds through Passable (seeds count as passable), 8-connected.
TMask Reach(const TMask &Seeds, const TMask &Passable, int Width, int Height);
// The pixels of the image's border that Passable allows, and all that can be reached from them
// through it, 4-connected.
TMask ReachFromBorder(const TMask &Passable, int Width, int Height);
// Per pixel, the distance to the nearest pixel of Target (chamfer 1 and sqrt 2); a large value
// when there is none.
std::vector<float> DistanceTo(const TMask &Target, int Width, int Height);
// Per pixel the mean colour (R, G, B) of the Chosen pixels in the box of this radius around
// it, and in Weight how many there were.
void ChosenMean(const QImage &Image, const TMask &Chosen, int Radius, std::vector<float> &Mean,
                std::vector<float> &Weight);

} // namespace quadrel
