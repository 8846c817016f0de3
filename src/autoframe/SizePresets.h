// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlacementRules.h"

#include <QStringView>
#include <optional>
#include <span>

namespace quadrel {

// A backdrop colour a standard or a receiving office names, in sRGB.
struct TPresetColour {
  QStringView Name; // as the user reads it: 白, 蓝
  int Red;
  int Green;
  int Blue;
};

// An output size the user can pick, with the print size its pixels make, the rule that places the
// head in it, and what the receiving office asks of the file where it says so.
struct TSizePreset {
  QStringView Name;
  int Width; // pixels
  int Height;
  double WidthMm; // 0 when the size is the user's
  double HeightMm;
  int Dpi; // written into the JFIF header by the saving code; 0 when the size is the user's
  TPlacementRule Rule;
  std::optional<TPresetColour> Background = std::nullopt; // none: the office names no colour
  // The file size the office accepts, in KB of 1024 bytes; 0 where it sets no bound.
  int MinKb = 0;
  int MaxKb = 0;
  // The largest pixel size the office accepts, the aspect kept; 0: only Width x Height.
  int MaxWidth = 0;
  int MaxHeight = 0;
};

// In the order the size list shows them; the last is the user's own size, starting at 160 x 200.
std::span<const TSizePreset> SizePresets();

} // namespace quadrel
