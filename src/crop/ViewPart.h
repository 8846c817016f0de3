#pragma once

#include "CropCut.h"
#include "kelGDI.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace quadrel {

// The part of a photo's view that a crop takes, drawn alone: the scaled decode keeps the DCT
// scale and averaging weights of the whole view and writes only this part, so its pixels are
// the whole view's pixels there, for the memory and time of the part.
struct TViewPart {
  QImage Pixels; // Format_RGB32, white where the photo did not draw; null when the frame is off
  QPoint Origin; // where Pixels sit in the view
  TDrawOutcome Outcome = TDrawOutcome::Complete;
};

// The view pixels that Frame maps onto for a Width x Height crop, of the photo FileName drawn
// into a view of ViewSize as the window draws it: as stored, or with an EXIF Orientation of 2..8
// turned as a viewer shows it (ViewSize is then the turned view's). Throws EKelError when there
// is no memory.
TViewPart DrawViewPart(const QString &FileName, QSize ViewSize, const TCropFrame &Frame, int Width,
                       int Height, int Orientation = 0);

} // namespace quadrel
