// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one crop engine of the program, without widgets: a photo drawn at a zoom into its view,
// the output size cut under the frame (white off the photo), encoded at a quality with a print
// density. The window's saves cut from the view they show; the batch draws only the part of the
// view the frame takes. Either way the file is byte for byte the same.

#include "CropCut.h"
#include "ViewPart.h"
#include "kelSafeWrite.h"
#include "kelViewSize.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace quadrel {

class TJPEGImage;

struct TCropRequest {
  QString FileName;
  int Zoom = 100;   // the window's zoom, 0..100 % of the photo's size
  TCropFrame Frame; // in view pixels at Zoom
  int Width = 0;    // the output size, 1..MaxCropSide
  int Height = 0;
  // Turned by its EXIF orientation as a viewer shows it (按拍摄方向显示), else as stored.
  bool AsShown = false;
};

struct TRenderedCrop {
  TCrop Crop;
  TDrawOutcome Outcome = TDrawOutcome::Complete; // Partial: a damaged photo left rows white
  QSize PhotoSize;                               // as shown: sides traded for a quarter turn
  QSize ViewSize;
  int Orientation = 0; // the turn drawn: 2..8, or 0 as stored
};

// The crop of Request's photo, drawing only what the frame takes. Throws EKelError when the
// photo cannot be opened or read, nothing under the frame can be read, or the zoom or size is
// out of range. Decoded: the photo decoded already; where the window would decode it at another
// scale the file is decoded again, so the crop is the same either way.
TRenderedCrop RenderCrop(const TCropRequest &Request, const TDecodedPhoto *Decoded = nullptr);

// Sets Jpeg up to write Picture as a save writes it, through BitmapToJpeg: Quality (clamped to
// 1..100) and Dpi in the JFIF header (0 for none). Throws EKelError for a picture JPEG cannot
// hold, as its save would.
void EncodeCrop(const QImage &Picture, int Quality, int Dpi, TJPEGImage &Jpeg);

// Writes Picture as EncodeCrop encodes it, atomically, keeping a file it replaces in the trash
// when one is given. Throws EKelError, leaving FileName as it was.
TReplaceReport SaveCrop(const QImage &Picture, int Quality, int Dpi, const QString &FileName,
                        const TTrash *KeepOriginalIn, TLinks Links = TLinks::Follow);

} // namespace quadrel
