// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// EXIF orientations (1..8): how a viewer turns or mirrors the stored picture to show it as it
// was taken. 0 and 1 both mean "as stored".

#include "kelGDI.h"
#include "kelTypes.h"

#include <QSize>
#include <QString>

namespace quadrel {

// 5 to 8 stand the picture on its side: width and height trade places.
bool SwapsSides(int Orientation);

// What a view needs of a photo's header.
struct TPhotoHeader {
  QSize Stored;        // as the file stores it; 0 x 0 for an empty file
  int Orientation = 0; // the EXIF tag, 1..8; 0 without one

  // The turn a view draws: the tag's 2..8 when the photo is shown as taken, else 0 (as stored).
  int Turn(bool AsShown) const;
  // The photo's size in a view drawn with that turn.
  QSize Shown(bool AsShown) const;
};

// Reads the header only. Throws EKelError when the file cannot be opened or the header read.
TPhotoHeader ReadPhotoHeader(const QString &FileName);

// Where the stored picture's upper-left, upper-right and lower-left corners go on a Width x
// Height target that shows it turned as a viewer would, for DrawImageFile.
struct TCorners {
  TPoint P0;
  TPoint P1;
  TPoint P2;
};
TCorners OrientedCorners(int Orientation, int Width, int Height);

// Draws the photo file over the whole of Target, turned by Orientation.
TDrawOutcome DrawTurned(const QString &FileName, QImage &Target, int Orientation,
                        const std::atomic<bool> *Stop = nullptr);

// What a viewer does to show the photo upright, for the status line; empty for 0 and 1.
QString TurnDescription(int Orientation);

} // namespace quadrel
