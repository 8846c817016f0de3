// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file-size window for a crop: the JPEG quality is searched, each try encoded in memory, for
// the highest one up to the asked quality whose file fits under the maximum. An estimate of the
// sizes from a sample of the crop's blocks, corrected by each encode, places the tries: most
// searches encode twice, the quality that fits and the one above it.

#include "kelimage.h"

#include <QImage>
#include <QString>

namespace quadrel {

inline constexpr qint64 BytesPerKb = 1024;
// Larger windows mean nothing for an ID photo; the bound keeps the byte count in range.
inline constexpr int MaxLimitKb = 1024 * 1024;

// In KB of 1024 bytes; 0 leaves that side open.
struct TSizeLimit {
  int MinKb = 0;
  int MaxKb = 0;
  bool IsSet() const { return MinKb > 0 || MaxKb > 0; }
  friend bool operator==(const TSizeLimit &, const TSizeLimit &) = default;
};

struct TFittedCrop {
  TJPEGImage Jpeg; // encoded: its file is Encoded()
  int Quality = 0;
  qint64 Bytes = 0;
  bool BelowMinimum = false; // even the asked quality makes a smaller file
  int Tries = 0;             // encodes made
};

// Picture encoded at Quality (clamped to 1..100) with Dpi, or at the highest lower quality whose
// file is at most Limit.MaxKb. Throws EKelError "照片在质量 1 时仍大于 N KB" when none fits.
// JPEG sizes may dip where the quality rises; the answer always fits, and the quality above it
// does not (or it is the asked one), as a bisection's would.
TFittedCrop FitCrop(const QImage &Picture, int Quality, int Dpi, const TSizeLimit &Limit);

// The status line after a save under Limit: the window, the quality used and the size.
QString FittedCropText(const TFittedCrop &Fitted, const TSizeLimit &Limit);

// A size in KB with one decimal, as the status line and the report give it.
QString KbText(qint64 Bytes);

} // namespace quadrel
