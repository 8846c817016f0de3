// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchBackground.h"

#include "MatteSetup.h"

namespace quadrel {

TBackgroundCrop RenderCropOnColour(const TCropRequest &Request, const TFrameResult &Placed,
                                   QSize Photo, QRgb Colour, const TDecodedPhoto *Decoded) {
  const QSize View(ZoomedSide(Photo.width(), Request.Zoom),
                   ZoomedSide(Photo.height(), Request.Zoom));
  const TMatteRequest Matte =
      RequestForView(Placed, Photo, View, QSize(Request.Width, Request.Height), Colour);
  const QRect Area = WorkArea(Matte.CropArea, View);
  TCropRequest Around = Request;
  Around.Frame = {Area.left(), Area.top(), Area.right() + 1, Area.bottom() + 1};
  Around.Width = Area.width();
  Around.Height = Area.height();
  TBackgroundCrop Result;
  Result.Rendered = RenderCrop(Around, Decoded);
  const QImage Part = Result.Rendered.Crop.Picture.convertToFormat(QImage::Format_RGB32);
  const TMatte Done = ReplaceBackground(Part, ForPart(Matte, Area.topLeft()));
  Result.Outcome = Done.Outcome;
  const bool Any = Result.Rendered.Crop.AnyPhotoPixel;
  Result.Rendered.Crop = CutCrop(Done.Outcome == TMatteOutcome::Replaced ? Done.Composite : Part,
                                 Area.topLeft(), Request.Frame, Request.Width, Request.Height);
  Result.Rendered.Crop.AnyPhotoPixel = Any;
  return Result;
}

QString BackgroundNote(TMatteOutcome Outcome, QRgb Colour) {
  switch (Outcome) {
  case TMatteOutcome::Replaced:
    return MatteOutcomeText(Outcome, Colour);
  case TMatteOutcome::NotPlain:
    return QStringLiteral("未安装抠图模型，背景不是纯色");
  case TMatteOutcome::Unreliable:
    return QStringLiteral("分不清人和背景");
  case TMatteOutcome::SeveralPeople:
    return QStringLiteral("画面里有多个人");
  case TMatteOutcome::NoFace:
    break;
  }
  return QStringLiteral("未找到人脸");
}

} // namespace quadrel
