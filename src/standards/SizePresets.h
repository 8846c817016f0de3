// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sizes the user can pick, each with what its standard or receiving office publishes: the
// pixels and print size, the density, the backdrop, the file rule in the office's own unit and
// the head rules (HeadRules.h). Each number sits beside its source in SizePresets.cpp; the
// Source fields carry it for the README and the tests. No widgets.

#include "HeadRules.h"

#include <QStringView>
#include <QtGlobal>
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

// The program's KB fields count 1024 bytes: the most whole KB within Bytes, the fewest that
// reach it.
constexpr int KbWithin(qint64 Bytes) {
  return static_cast<int>(Bytes / 1024);
}
constexpr int KbReaching(qint64 Bytes) {
  return static_cast<int>((Bytes + 1023) / 1024);
}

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
  // The file size the office accepts in the KB fields' unit of 1024 bytes, from MinBytes and
  // MaxBytes; 0 where it sets no bound.
  int MinKb = 0;
  int MaxKb = 0;
  // The largest pixel size the office accepts, the aspect kept; 0: only Width x Height.
  int MaxWidth = 0;
  int MaxHeight = 0;
  // The office asks for the density itself; otherwise Dpi is only what the file carries so
  // that it prints at its size.
  bool DpiRequired = false;
  // The file window in bytes, as the office's unit reads safely; 0 where it sets no bound.
  qint64 MinBytes = 0;
  qint64 MaxBytes = 0;
  QStringView FileRule; // the office's own words for it, if any
  int MinQuality = 0;   // the office's least JPEG quality; 0: none
  QStringView Note;     // which convention a name stands for, where there are several
  // The backdrop's largest CIEDE2000 distance from Background the check allows.
  double BackdropTolerance = 10.0;
  // Where the numbers come from.
  const char *SizeSource = nullptr;
  const char *DpiSource = nullptr;
  const char *BackdropSource = nullptr;
  const char *FileSource = nullptr;
};

// In the order the size list shows them; the last is the user's own size, starting at 160 x 200.
std::span<const TSizePreset> SizePresets();

// The preset's own shade, as 0xAARRGGBB, for the 底色 entry named Entry (白色, 蓝色, 红色) when
// the preset's backdrop is of that name; nothing otherwise.
std::optional<unsigned> PresetShade(const TSizePreset &Preset, QStringView Entry);

} // namespace quadrel
