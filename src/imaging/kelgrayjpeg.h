// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelDecodedPhoto.h"
#include "kelOrientation.h"

#include <QString>
#include <functional>
#include <vector>

namespace quadrel {

// A small grey copy of a JPEG photo, for finding faces: decoded at a reduced DCT scale, so a
// 24 MP photo is never decoded whole, and area-averaged down to the size asked for.
struct TGrayPicture {
  std::vector<unsigned char> Pixels; // Width x Height, top row first, no padding
  int Width = 0;
  int Height = 0;
  int PhotoWidth = 0; // the stored picture, as its header gives it
  int PhotoHeight = 0;
  int Orientation = 0; // the EXIF orientation tag, 1..8; 0 when the photo has none
  // Photo pixels per grey pixel, so that grey x maps to photo x * ToPhotoX.
  double ToPhotoX = 1.0;
  double ToPhotoY = 1.0;
};

// Decodes FileName at the smallest of libjpeg-turbo's fast DCT scales whose long side reaches
// MinLongSide (or at full size when even that is shorter), then area-averages it so the long side
// is at most MaxLongSide. Only regular files are opened, never waiting on a FIFO or device.
// False with the reason in Error when the file is not a complete, readable JPEG. Never throws.
bool ReadGrayJpeg(const QString &FileName, int MinLongSide, int MaxLongSide, TGrayPicture &Picture,
                  QString &Error);

// The fast scale ReadGrayJpeg decodes a Width x Height photo at, in eighths.
int GrayCopyEighths(int Width, int Height, int MinLongSide);

// Decodes FileName whole in colour at the fast scale Scale picks from its header (1, 2, 4 or 8
// eighths), failing as ReadGrayJpeg fails, with its reasons. Never throws.
bool DecodePhoto(const QString &FileName, const std::function<int(const TPhotoHeader &)> &Scale,
                 TDecodedPhoto &Photo, QString &Error);

// DecodePhoto, and in Gray the copy ReadGrayJpeg(FileName, MinLongSide, MaxLongSide) makes,
// pixel for pixel, from the same read of the file. The file is read a second time for it only
// where the photo's luma is none of its components as they stand (CMYK, YCCK, RGB-coded, a luma
// sampled coarser than its chroma), or where Scale picks 1/8 for a copy that needs a finer
// scale. Never throws.
bool DecodePhotoAndGray(const QString &FileName,
                        const std::function<int(const TPhotoHeader &)> &Scale, int MinLongSide,
                        int MaxLongSide, TDecodedPhoto &Photo, TGrayPicture &Gray, QString &Error);

// Turns the copy as a viewer shows the photo by its orientation tag; from then on its photo
// size and scale are of the photo as shown, and its orientation is 1.
void TurnUpright(TGrayPicture &Picture);

} // namespace quadrel
