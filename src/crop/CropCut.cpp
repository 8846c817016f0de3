// SPDX-License-Identifier: GPL-3.0-or-later
#include "CropCut.h"

#include "kelerror.h"

#include <algorithm>

namespace quadrel {

TCrop CutCrop(const QImage &View, QPoint Origin, const TCropFrame &Frame, int Width, int Height) {
  if (Width < 1 || Width > MaxCropSide || Height < 1 || Height > MaxCropSide) {
    throw EKelError(QStringLiteral("图片的宽和高必须在 1 到 %1 像素之间").arg(MaxCropSide));
  }
  TCrop Crop;
  Crop.Picture = QImage(Width, Height, QImage::Format_RGB888);
  if (Crop.Picture.isNull()) {
    throw EKelError(QStringLiteral("内存不足，不能创建 %1 × %2 的图片").arg(Width).arg(Height));
  }
  Crop.Picture.fill(Qt::white);
  // Shared, not copied, when it already is the view's format.
  const QImage Source = View.convertToFormat(QImage::Format_RGB32);
  const long long SourceW = static_cast<long long>(Frame.Right) - Frame.Left;
  const long long SourceH = static_cast<long long>(Frame.Bottom) - Frame.Top;
  long long Taken = 0;
  // The frame maps onto the view in order, so what it takes is one rectangle.
  int FirstX = Width, LastX = -1, FirstY = Height, LastY = -1;
  for (int Y = 0; Y < Height; ++Y) {
    const long long SY = Frame.Top + (SourceH * Y) / Height - Origin.y();
    if (SY < 0 || SY >= Source.height()) {
      continue;
    }
    const auto *Row = reinterpret_cast<const QRgb *>(Source.constScanLine(static_cast<int>(SY)));
    uchar *Target = Crop.Picture.scanLine(Y);
    for (int X = 0; X < Width; ++X) {
      const long long SX = Frame.Left + (SourceW * X) / Width - Origin.x();
      if (SX < 0 || SX >= Source.width()) {
        continue;
      }
      const QRgb Pixel = Row[SX];
      ++Taken;
      FirstX = std::min(FirstX, X);
      LastX = std::max(LastX, X);
      FirstY = std::min(FirstY, Y);
      LastY = std::max(LastY, Y);
      Target[3 * X] = static_cast<uchar>(qRed(Pixel));
      Target[3 * X + 1] = static_cast<uchar>(qGreen(Pixel));
      Target[3 * X + 2] = static_cast<uchar>(qBlue(Pixel));
    }
  }
  Crop.AnyPhotoPixel = Taken > 0;
  if (Taken > 0) {
    Crop.Inside = QRect(QPoint(FirstX, FirstY), QPoint(LastX, LastY));
  }
  Crop.OffViewShare = 1.0 - static_cast<double>(Taken) / (static_cast<double>(Width) * Height);
  return Crop;
}

} // namespace quadrel
