#pragma once

#include "PlacementRules.h"

#include <QStringView>
#include <span>

namespace quadrel {

// An output size the user can pick, with the print size its pixels make and the rule that
// places the head in it.
struct TSizePreset {
  QStringView Name;
  int Width; // pixels
  int Height;
  double WidthMm; // 0 when the size is the user's
  double HeightMm;
  int Dpi; // written into the JFIF header by the saving code; 0 when the size is the user's
  TPlacementRule Rule;
};

// In the order the size list shows them; the last is the user's own size, starting at 160 x 200.
std::span<const TSizePreset> SizePresets();

} // namespace quadrel
