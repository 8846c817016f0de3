// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace quadrel {

// A detected face's box on the grey picture, in its pixels ([Left, Right) x [Top, Bottom)).
struct TFaceBox {
  double Left = 0.0;
  double Top = 0.0;
  double Right = 0.0;
  double Bottom = 0.0;
  double Score = 0.0; // the detector's confidence
};

struct TFaceChoice {
  int Index = -1; // into the boxes; -1 when there are none
  bool Several = false;
};

// Of the boxes scoring at least half the best score, the largest (the first of equals): a faint
// second detection on a badge or a pattern does not count, a second person does.
TFaceChoice ChooseFace(const std::vector<TFaceBox> &Boxes);

// The boxes but Chosen that hold people's faces, in their order: all scoring at least this. A
// badge or a pattern scores less (the astronaut's mission patch 0.007); in the packages' group
// photos (scripts/portraits) the other people's faces score from 0.15, some below half the best.
inline constexpr double OtherFaceScore = 0.1;
std::vector<int> OtherFaces(const std::vector<TFaceBox> &Boxes, int Chosen);

} // namespace quadrel
