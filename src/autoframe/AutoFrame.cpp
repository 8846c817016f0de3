// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"

#include "kelgrayjpeg.h"

#include <cmath>
#include <new>
#include <utility>

namespace quadrel {

namespace {

std::vector<QPointF> LandmarkPoints(const TLandmarks &Points, const TGrayPicture &Picture) {
  std::vector<QPointF> Photo;
  for (const QPointF &P : Points) {
    Photo.emplace_back(P.x() * Picture.ToPhotoX, P.y() * Picture.ToPhotoY);
  }
  return Photo;
}

// The box reaches from the brows to the chin; the face fills four fifths of it.
std::vector<QPointF> BoxPoints(const TFaceBox &Box, const TGrayPicture &Picture) {
  std::vector<QPointF> Photo;
  const double CX = (Box.Left + Box.Right) / 2.0, CY = (Box.Top + Box.Bottom) / 2.0;
  const double RX = 0.4 * (Box.Right - Box.Left), RY = 0.4 * (Box.Bottom - Box.Top);
  for (int K = 0; K < 16; ++K) {
    const double A = 6.283185307179586 * K / 16;
    Photo.emplace_back((CX + RX * std::cos(A)) * Picture.ToPhotoX,
                       (CY + RY * std::sin(A)) * Picture.ToPhotoY);
  }
  return Photo;
}

// EXIF orientations 3 to 8 turn the picture or stand it on its head; 2 only mirrors it.
bool StoredTurned(int Orientation) {
  return Orientation >= 3;
}

// Work fills the result of an OutWidth x OutHeight placement; what it throws becomes the error.
template <class TWork>
TFrameResult Guarded(int OutWidth, int OutHeight, const TWork &Work) noexcept {
  TFrameResult Result;
  try {
    if (OutWidth < 1 || OutHeight < 1) {
      Result.Error = QStringLiteral("输出尺寸必须大于 0");
      return Result;
    }
    Work(Result);
  } catch (const std::bad_alloc &) {
    Result = {};
    Result.Error = QStringLiteral("内存不足，不能自动定位");
  } catch (const std::exception &Error) {
    Result = {};
    Result.Error = QStringLiteral("不能自动定位：%1").arg(QString::fromUtf8(Error.what()));
  }
  return Result;
}

} // namespace

TAutoFramer::TAutoFramer(std::shared_ptr<TFaceModels> Models) : FModels(std::move(Models)) {}

TAutoFramer::~TAutoFramer() = default;

TFrameResult TAutoFramer::Place(const QString &FileName, int OutWidth, int OutHeight,
                                TPlacementRule Rule, bool AsShown) noexcept {
  return Guarded(OutWidth, OutHeight, [&](TFrameResult &Result) {
    TGrayPicture Picture;
    if (ReadGrayJpeg(FileName, MinDetectSide, MaxDetectSide, Picture, Result.Error)) {
      PlaceOn(Picture, OutWidth, OutHeight, Rule, AsShown, Result);
    }
  });
}

TFrameResult TAutoFramer::Place(TGrayPicture Picture, int OutWidth, int OutHeight,
                                TPlacementRule Rule, bool AsShown) noexcept {
  return Guarded(OutWidth, OutHeight, [&](TFrameResult &Result) {
    PlaceOn(Picture, OutWidth, OutHeight, Rule, AsShown, Result);
  });
}

void TAutoFramer::PlaceOn(TGrayPicture &Picture, int OutWidth, int OutHeight, TPlacementRule Rule,
                          bool AsShown, TFrameResult &Result) {
  if (AsShown) {
    TurnUpright(Picture);
  }
  if (!FDetector) {
    FDetector = std::make_unique<TFaceDetector>(FModels);
  }
  const TFoundFaces Found = FDetector->Find(Picture);
  if (Found.Choice.Index < 0) {
    Result.Flags = afNoFace | (StoredTurned(Picture.Orientation) ? afStoredTurned : 0);
    return;
  }
  if (Found.Choice.Several) {
    Result.Flags |= afSeveralFaces;
  }
  for (const int Other : OtherFaces(Found.Boxes, Found.Choice.Index)) {
    Result.OtherFaces.push_back(BoxPoints(Found.Boxes[static_cast<std::size_t>(Other)], Picture));
  }
  if (Found.Landmarks) {
    Result.Face = MeasureLandmarks(*Found.Landmarks, Picture);
    Result.FacePoints = LandmarkPoints(*Found.Landmarks, Picture);
  } else {
    const TFaceBox &Box = Found.Boxes[static_cast<std::size_t>(Found.Choice.Index)];
    Result.Face = MeasureBox(Box, Picture);
    Result.FacePoints = BoxPoints(Box, Picture);
    Result.Flags |= afApproximate;
  }
  if (std::abs(RollDegrees(Result.Face)) > HeadRules(Rule).Roll.High) {
    Result.Flags |= afHeadTilted;
  }
  const TPlacement Placement =
      PlaceFrame(Result.Face, Picture.PhotoWidth, Picture.PhotoHeight, OutWidth, OutHeight, Rule);
  Result.Placed = true;
  Result.Zoom = Placement.Zoom;
  Result.FrameLeft = Placement.FrameLeft;
  Result.FrameTop = Placement.FrameTop;
  Result.Flags |= Placement.Flags;
}

} // namespace quadrel
