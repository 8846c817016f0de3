#pragma once

// EXIF orientations (1..8): how a viewer turns or mirrors the stored picture to show it as it
// was taken. 0 and 1 both mean "as stored".

#include "kelGDI.h"
#include "kelTypes.h"

#include <QString>

namespace quadrel {

// 5 to 8 stand the picture on its side: width and height trade places.
bool SwapsSides(int Orientation);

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
