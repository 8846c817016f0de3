// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaceChoice.h"

#include <algorithm>

namespace quadrel {

TFaceChoice ChooseFace(const std::vector<TFaceBox> &Boxes) {
  if (Boxes.empty()) {
    return {};
  }
  const auto Best = std::max_element(Boxes.begin(), Boxes.end(), [](const auto &A, const auto &B) {
                      return A.Score < B.Score;
                    })->Score;
  TFaceChoice Choice;
  int Strong = 0;
  double Largest = -1.0;
  for (std::size_t I = 0; I < Boxes.size(); ++I) {
    const TFaceBox &Box = Boxes[I];
    if (Box.Score < Best / 2.0) {
      continue;
    }
    ++Strong;
    const double Area = (Box.Right - Box.Left) * (Box.Bottom - Box.Top);
    if (Area > Largest) {
      Largest = Area;
      Choice.Index = static_cast<int>(I);
    }
  }
  Choice.Several = Strong > 1;
  return Choice;
}

std::vector<int> OtherFaces(const std::vector<TFaceBox> &Boxes, int Chosen) {
  std::vector<int> Others;
  for (std::size_t I = 0; I < Boxes.size(); ++I) {
    if (static_cast<int>(I) != Chosen && Boxes[I].Score >= OtherFaceScore) {
      Others.push_back(static_cast<int>(I));
    }
  }
  return Others;
}

} // namespace quadrel
