// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothGuidance.h"

#include "HeadRules.h"

#include <cmath>

namespace quadrel {

namespace {

// The program's own limits, tried on the test portraits and a 720p webcam: the ID photo's frame
// should take 60 to 90 % of the picture's height, so the crop has camera pixels to spare and
// room around it, and the face should stand within an eighth of the width from the middle.
constexpr double LeastFrameShare = 0.6;
constexpr double MostFrameShare = 0.9;
constexpr double CentreTolerance = 0.125;
// A nose a fifth of the face's width off its middle: the head is turned some 15 degrees.
constexpr double YawLimit = 0.2;
// Mean grey of the face between the eyes and the mouth.
constexpr double DarkGrey = 60.0;
constexpr double BrightGrey = 210.0;

QRectF FrameInPicture(const TPlacement &Placement, QSize Picture, const TBoothTarget &Target) {
  const double ScaleX = double(ZoomedSide(Picture.width(), Placement.Zoom)) / Picture.width();
  const double ScaleY = double(ZoomedSide(Picture.height(), Placement.Zoom)) / Picture.height();
  return {Placement.FrameLeft / ScaleX, Placement.FrameTop / ScaleY, Target.Width / ScaleX,
          Target.Height / ScaleY};
}

} // namespace

QString GuidanceText(TGuidance Guidance) {
  switch (Guidance) {
  case TGuidance::NoFace:
    return QStringLiteral("未检测到人脸");
  case TGuidance::Several:
    return QStringLiteral("画面里有多个人");
  case TGuidance::Closer:
    return QStringLiteral("请靠近一点");
  case TGuidance::Farther:
    return QStringLiteral("请后退一点");
  case TGuidance::Left:
    return QStringLiteral("请往左一点");
  case TGuidance::Right:
    return QStringLiteral("请往右一点");
  case TGuidance::Straighten:
    return QStringLiteral("请把头摆正");
  case TGuidance::LookAhead:
    return QStringLiteral("请正视镜头");
  case TGuidance::TooDark:
    return QStringLiteral("光线太暗");
  case TGuidance::TooBright:
    return QStringLiteral("光线太亮");
  case TGuidance::Hold:
    break;
  }
  return QStringLiteral("好，请保持");
}

double YawShare(const TLandmarks &Points) {
  // Landmarks 0 and 16 are the face's outline at the ears, 30 the tip of the nose.
  const double Width = Points[16].x() - Points[0].x();
  if (Width <= 0) {
    return 0.0;
  }
  const double Middle = (Points[0].x() + Points[16].x()) / 2.0;
  return (Points[30].x() - Middle) / Width;
}

TBoothReading Judge(const TFaceReading &Reading, const TBoothTarget &Target) {
  TBoothReading Result;
  const QSize Picture = Reading.FrameSize;
  if (!Reading.Found || Picture.isEmpty() || Target.Width < 1 || Target.Height < 1) {
    return Result;
  }
  const TFaceMeasure &Face = Reading.Face;
  Result.FaceAt = (Face.LeftEye + Face.RightEye) / 2.0;
  const TPlacement Placement =
      PlaceFrame(Face, Picture.width(), Picture.height(), Target.Width, Target.Height, Target.Rule);
  TGuide &Guide = Result.Guide;
  Guide.Shown = true;
  Guide.Frame = FrameInPicture(Placement, Picture, Target);
  Guide.EyeLine = EyeLineY(Face);
  Guide.Chin = Face.Chin.y();
  // ICAO measures the crown one eye-to-chin distance above the eye line, not at the hair.
  Guide.Crown =
      Target.Rule == TPlacementRule::Icao ? 2.0 * Guide.EyeLine - Guide.Chin : Face.HairTop;

  const QRectF Whole(0, 0, Picture.width(), Picture.height());
  const QRectF &Frame = Guide.Frame;
  // The picture as the camera sees it: a face on its right is a person standing to their left.
  const double Off = Result.FaceAt.x() - Whole.center().x();
  // A frame pushed back inside the picture at its top or bottom edge wants a smaller head; at
  // its side, a person further over.
  const bool Clamped = (Placement.Flags & afFrameClamped) != 0;
  const bool AtTopOrBottom = Frame.top() <= 0.5 || Frame.bottom() >= Whole.height() - 0.5;
  if (Reading.Several) {
    Result.Guidance = TGuidance::Several;
  } else if (Frame.height() > MostFrameShare * Whole.height() || Frame.width() > Whole.width() ||
             (Clamped && AtTopOrBottom)) {
    Result.Guidance = TGuidance::Farther;
  } else if ((Placement.Flags & afPhotoTooSmall) != 0 ||
             Frame.height() < LeastFrameShare * Whole.height()) {
    Result.Guidance = TGuidance::Closer;
  } else if (Clamped || std::abs(Off) > CentreTolerance * Whole.width()) {
    Result.Guidance = Off > 0 ? TGuidance::Right : TGuidance::Left;
  } else if (std::abs(RollDegrees(Face)) > HeadRules(Target.Rule).Roll.High) {
    Result.Guidance = TGuidance::Straighten;
  } else if (Reading.Landmarks && std::abs(YawShare(*Reading.Landmarks)) > YawLimit) {
    Result.Guidance = TGuidance::LookAhead;
  } else if (Reading.Grey < DarkGrey) {
    Result.Guidance = TGuidance::TooDark;
  } else if (Reading.Grey > BrightGrey) {
    Result.Guidance = TGuidance::TooBright;
  } else {
    Result.Guidance = TGuidance::Hold;
  }
  return Result;
}

} // namespace quadrel
