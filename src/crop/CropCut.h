// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace quadrel {

// The view pixels a crop is taken from: columns Left up to Right and rows Top up to Bottom, the
// frame's upper-left corner and its lower-right one (TSelectFrame's Points[4]).
struct TCropFrame {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Larger crops are refused before anything is allocated.
inline constexpr int MaxCropSide = 16384;

struct TCrop {
  QImage Picture;             // Format_RGB888, the output size
  bool AnyPhotoPixel = false; // false: all of it is the white off the photo
  double OffViewShare = 1;    // the share of its pixels that are that white, 0 to 1
  QRect Inside;               // the crop's pixels that hold the view's, null when none
};

// The Width x Height crop under Frame, as a plain stretch copy without smoothing: each output
// pixel takes the view pixel it maps onto, white where that lies off the view. View holds the
// view's pixels from Origin on (a part of the view, or all of it with Origin 0, 0); it must hold
// every view pixel the frame maps onto. Throws EKelError for a side outside 1..MaxCropSide or
// when there is no memory for the crop.
TCrop CutCrop(const QImage &View, QPoint Origin, const TCropFrame &Frame, int Width, int Height);

} // namespace quadrel
