// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The check of a finished ID photo against its standard, item by item: pixel size, density,
// file size, backdrop, the head's size and place, its tilt, the face's exposure and sharpness,
// and that it shows one face. The face is found in the photo itself. Glare on glasses, the
// expression and the like are not measured: they cannot be told reliably from the pixels.
// No widgets; one TPhotoChecker per thread, sharing one TFaceModels.

#include "CheckReport.h"
#include "FaceDetector.h"
#include "PlacementRules.h"
#include "SizePresets.h"

#include <QRect>
#include <QRgb>
#include <QString>
#include <memory>
#include <optional>

namespace quadrel {

// What a standard asks of the photo; a zero or an empty field is not checked.
struct TCheckRules {
  int Width = 0; // pixels
  int Height = 0;
  // Larger sizes of the same aspect up to these are accepted too; 0: only Width x Height.
  int MaxWidth = 0;
  int MaxHeight = 0;
  int Dpi = 0;
  bool DpiRequired = true; // false: the density is shown, not judged
  qint64 MinBytes = 0;
  qint64 MaxBytes = 0;
  QString FileRule;   // the office's words for the file rule, shown beside the bytes
  int MinQuality = 0; // the least JPEG quality the office accepts
  // Without one, the photo's own backdrop is measured and only its evenness is judged.
  std::optional<QRgb> Background;
  QString BackgroundName;          // as the preset names it: 白, 蓝
  double BackdropTolerance = 10.0; // CIEDE2000 from Background
  TPlacementRule Rule = TPlacementRule::Head;
  QString Standard; // the preset's name, for the reports
};

// Preset's rules for a photo of Width x Height, the size the user gave when the preset is the
// user's own.
TCheckRules CheckRulesOf(const TSizePreset &Preset, int Width, int Height);

class TPhotoChecker {
public:
  explicit TPhotoChecker(std::shared_ptr<TFaceModels> Models);
  ~TPhotoChecker();
  TPhotoChecker(const TPhotoChecker &) = delete;
  TPhotoChecker &operator=(const TPhotoChecker &) = delete;

  // Checks the JPEG file FileName. Never throws: a photo that cannot be read gets an Error.
  // Inside, when given, is the part of the photo that the crop's photo pixels cover, in its
  // pixels; what lies outside is padding, which fails the check and is not backdrop.
  // Known, when given, is the face as the placement measured it, in the photo's pixels
  // (FaceInCrop): the head items judge it, so the report and the check agree.
  TCheckReport Check(const QString &FileName, const TCheckRules &Rules, QRect Inside = {},
                     const TFaceMeasure *Known = nullptr) noexcept;

private:
  TCheckReport CheckOrThrow(const QString &FileName, const TCheckRules &Rules, QRect Inside,
                            const TFaceMeasure *Known);

  std::shared_ptr<TFaceModels> FModels;
  std::unique_ptr<TFaceDetector> FDetector;
};

} // namespace quadrel
