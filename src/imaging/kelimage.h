// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelSafeWrite.h"
#include "kelerror.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace quadrel {

// The JPEG image object: a picture to encode, or a file's size read from its header.
class TJPEGImage {
public:
  TJPEGImage(); // quality 90, grayscale off, progressive off

  // Takes the picture and discards any size read from a file.
  void Assign(const QImage &Bitmap);
  // Clamped to 1..100.
  void SetCompressionQuality(int Quality);
  int CompressionQuality() const { return FQuality; }
  // Dots per inch for the JFIF header, so that a print shop prints a preset at its size; 0
  // leaves the header without a unit (density 1 x 1).
  void SetDensity(int Dpi);

  // The baseline JPEG file SaveToFile writes, encoded once and kept. Throws EKelError.
  const QByteArray &Encoded();
  // Writes the picture as baseline JPEG, atomically: the target is replaced whole or not at all.
  // With a trash, a file that is replaced is kept there first.
  TReplaceReport SaveToFile(const QString &FileName, const TTrash *KeepOriginalIn = nullptr,
                            TLinks Links = TLinks::Follow);
  // Reads only the header, for the size; an empty file gives 0 x 0.
  void LoadFromFile(const QString &FileName);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The EXIF orientation tag read with the size (1..8), 0 without one.
  int Orientation() const { return FOrientation; }

private:
  QImage FBitmap;
  QByteArray FData; // the encoded file, kept so that a second save writes the same bytes
  int FQuality = 90;
  bool FGrayscale = false;
  bool FProgressive = false;
  int FDpi = 0;
  int FWidth = 0;
  int FHeight = 0;
  int FOrientation = 0;
};

// JPEG's limit on either side of a picture.
inline constexpr int JpegMaxSide = 65500;

// The crop export's step before it saves: Jpeg takes Bitmap (left unchanged) and Quality, as
// SetCompressionQuality takes it. True also for a bitmap of no pixels, whose save then refuses.
// False when Jpeg cannot hold the bitmap (a side beyond JpegMaxSide) or anything fails; Jpeg
// then holds no picture. Never throws, and shows nothing.
bool BitmapToJpeg(const QImage &Bitmap, TJPEGImage &Jpeg, int Quality);
// What a save of a bitmap beyond JpegMaxSide says, in libjpeg's words.
EKelError TooLargeForJpeg();

// Never throws: false when anything failed.
bool BmpFileToJpeg(const QString &BmpFileName, const QString &JpegFileName);

} // namespace quadrel
