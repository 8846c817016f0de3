// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CropCut.h"
#include "kelGDI.h"
#include "kelViewDescription.h"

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

// The pixels of View, drawn as the window draws it, that Frame maps onto for a Width x Height
// crop. Throws EKelError when there is no memory. Decoded: the view's photo decoded already,
// drawn from when the window's draw decodes at its scale; the file is decoded otherwise.
TViewPart DrawViewPart(const TViewDescription &View, const TCropFrame &Frame, int Width, int Height,
                       const TDecodedPhoto *Decoded = nullptr);

} // namespace quadrel
