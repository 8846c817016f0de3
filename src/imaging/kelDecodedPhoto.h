// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

namespace quadrel {

// A JPEG photo decoded whole at one of libjpeg-turbo's fast DCT scales, as the drawing decodes
// it: what a batch photo's face search and its crop both read, so that the file is decoded once.
struct TDecodedPhoto {
  QString FileName;
  QImage Picture;     // Format_ARGB32_Premultiplied, opaque, the stored picture at Eighths / 8
  int Eighths = 8;    // 1, 2, 4 or 8
  int PhotoWidth = 0; // the stored picture, as its header gives it
  int PhotoHeight = 0;
  int Orientation = 0; // the EXIF orientation tag, 1..8; 0 when the photo has none
};

} // namespace quadrel
