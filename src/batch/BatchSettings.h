// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlacementRules.h"
#include "PrintSheet.h"
#include "SizeLimit.h"
#include "SizePresets.h"

#include <QRgb>
#include <QString>
#include <optional>

namespace quadrel {

// What a batch run is asked to do.
struct TBatchSettings {
  QString InputFolder;  // its .jpg files, as the window lists them
  QString OutputFolder; // empty: a new subfolder 证件照 of InputFolder
  int Width = 0;        // the output size in pixels
  int Height = 0;
  int Dpi = 0; // for the JFIF header; 0 for none
  TPlacementRule Rule = TPlacementRule::Head;
  int Quality = 90;
  // A file-size window: each crop is written at the highest quality up to Quality that fits.
  TSizeLimit Limit;
  // {name} is the photo's name without its extension, {n} its number in the list; the photo's
  // own extension follows.
  QString NamePattern = QStringLiteral("{name}");
  // 覆盖原照片: each crop replaces its own photo, and the original is kept in the trash as a save
  // keeps it. The output folder and the name pattern are then not used.
  bool OverwriteOriginals = false;
  // Phone photos turned by their EXIF orientation as a viewer shows them (按拍摄方向显示), then
  // placed and cut; else taken as stored, as the window does by default.
  bool AsShown = false;
  // Flagged placements (no face aside) are written too, instead of only listed.
  bool WriteFlagged = false;
  int Jobs = 0; // worker threads; 0: one per core
  // The preset last applied; its rules are what a check holds the ID photos to.
  const TSizePreset *Preset = nullptr;
  // Each ID photo written is checked against the preset (规格检查); the CSV gains 检查.
  bool Check = false;
  // 排版: a print sheet of copies beside each ID photo ({name}-排版.jpg) on this paper, or with
  // SheetMix sheets of different photos in name order (排版-1.jpg …); nullptr: no sheets.
  const TPaper *SheetPaper = nullptr;
  bool SheetMix = false;
  // 底色: each crop's plain backdrop put on this colour; a photo whose backdrop is not plain is
  // flagged. None keeps the photos as they are.
  std::optional<QRgb> Background;
};

inline constexpr int MaxBatchJobs = 256;

// The preset's size, print density, placement rule and file-size window.
void ApplyPreset(TBatchSettings &Settings, const TSizePreset &Preset);

// Where the crops and the report go.
QString OutputFolderOf(const TBatchSettings &Settings);

// Throws EKelError naming the first setting that cannot be used.
void CheckSettings(const TBatchSettings &Settings);

} // namespace quadrel
