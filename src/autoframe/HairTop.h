// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelgrayjpeg.h"

#include <optional>

namespace quadrel {

// Where a head's hair ends above the face, on the grey picture, in its pixels.
struct THairSearch {
  double Left; // the columns searched: the middle of the face
  double Right;
  double BrowY; // the scan starts here and goes up
  double EyeY;  // with EyeToChin, bounds where a head's top can be
  double EyeToChin;
  // The rows at the top edge the background is sampled in; 0: the top 1/40, at least two.
  int BandRows = 0;
};

// Scans up from the brows to the first rows that match the plain background at the picture's
// top edge, and gives the y of the hair's top edge. Nothing when that background is not plain,
// or no such rows come where a head's top can be (the head reaches the photo's edge, say).
std::optional<double> FindHairTop(const TGrayPicture &Picture, const THairSearch &Search);

} // namespace quadrel
