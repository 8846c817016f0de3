// SPDX-License-Identifier: GPL-3.0-or-later
#include "CropEngine.h"

#include "kelOrientation.h"
#include "kelerror.h"
#include "kelimage.h"

#include <cmath>

namespace quadrel {

TRenderedCrop RenderCrop(const TCropRequest &Request, const TDecodedPhoto *Decoded) {
  if (Request.Zoom < 0 || Request.Zoom > MaxZoom) {
    throw EKelError(QStringLiteral("缩放比例必须在 0 到 %1 之间").arg(MaxZoom));
  }
  if (Request.Width < 1 || Request.Width > MaxCropSide || Request.Height < 1 ||
      Request.Height > MaxCropSide) {
    throw EKelError(QStringLiteral("图片的宽和高必须在 1 到 %1 像素之间").arg(MaxCropSide));
  }
  const TPhotoHeader Header = ReadPhotoHeader(Request.FileName);
  const TViewDescription View =
      DescribeView(Request.FileName, Header, Request.Zoom, Request.AsShown);
  TRenderedCrop Result;
  Result.Orientation = View.Orientation;
  Result.PhotoSize = Header.Shown(Request.AsShown);
  Result.ViewSize = QSize(View.Width, View.Height);
  const TViewPart Part = DrawViewPart(View, Request.Frame, Request.Width, Request.Height, Decoded);
  // Its header was read just now, so a photo that draws nothing under the frame is damaged there.
  if (!Part.Pixels.isNull() && Part.Outcome == TDrawOutcome::Nothing) {
    throw EKelError(
        QStringLiteral("照片已损坏，取景框里没有能读出的部分：%1").arg(Request.FileName));
  }
  Result.Outcome = Part.Outcome;
  Result.Crop = CutCrop(Part.Pixels, Part.Origin, Request.Frame, Request.Width, Request.Height);
  return Result;
}

void EncodeCrop(const QImage &Picture, int Quality, int Dpi, TJPEGImage &Jpeg) {
  if (!BitmapToJpeg(Picture, Jpeg, Quality)) {
    throw TooLargeForJpeg();
  }
  Jpeg.SetDensity(Dpi);
}

TReplaceReport SaveCrop(const QImage &Picture, int Quality, int Dpi, const QString &FileName,
                        const TTrash *KeepOriginalIn, TLinks Links) {
  TJPEGImage Jpeg;
  EncodeCrop(Picture, Quality, Dpi, Jpeg);
  return Jpeg.SaveToFile(FileName, KeepOriginalIn, Links);
}

} // namespace quadrel
