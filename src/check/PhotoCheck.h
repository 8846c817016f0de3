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
  qint64 MinBytes = 0;
  qint64 MaxBytes = 0;
  // Without one, the photo's own backdrop is measured and only its evenness is judged.
  std::optional<QRgb> Background;
  QString BackgroundName; // as the preset names it: 白, 蓝
  TPlacementRule Rule = TPlacementRule::Head;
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
  TCheckReport Check(const QString &FileName, const TCheckRules &Rules) noexcept;

private:
  TCheckReport CheckOrThrow(const QString &FileName, const TCheckRules &Rules);

  std::shared_ptr<TFaceModels> FModels;
  std::unique_ptr<TFaceDetector> FDetector;
};

} // namespace quadrel
