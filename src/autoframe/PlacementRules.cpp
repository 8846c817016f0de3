// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlacementRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace quadrel {

namespace {

// The head size a rule measures, in photo pixels, and what it wants of it in crop pixels.
struct THeadSize {
  double Photo;
  bool Horizontal; // measured across the photo, so it scales with the view's width
  double Aim;
  double Smallest; // the range the rule allows
  double Largest;
};

THeadSize HeadSize(const TFaceMeasure &Face, int OutWidth, int OutHeight, TPlacementRule Rule) {
  const THeadRules &Rules = HeadRules(Rule);
  const TBand &Head = Rules.Head;
  double Photo = 0.0;
  switch (Rules.HeadBy) {
  case THeadMeasure::FaceWidth: {
    const double W = OutWidth;
    return {Face.FaceWidth, true, Head.AimOn(W), Head.LowOn(W), Head.HighOn(W)};
  }
  case THeadMeasure::ChinToCrown:
    // The crown is one eye-to-chin distance above the eye line.
    Photo = 2.0 * (Face.Chin.y() - EyeLineY(Face));
    break;
  case THeadMeasure::ChinToHair:
    Photo = Face.Chin.y() - Face.HairTop;
    break;
  }
  const double H = OutHeight;
  return {Photo, false, Head.AimOn(H), Head.LowOn(H), Head.HighOn(H)};
}

// Where the frame's top edge may go, in view pixels: Aim is the rule's, Lowest the furthest down
// the rule's smallest top margin lets it go (Lowest >= Aim).
struct TTopRange {
  double Aim;
  double Lowest;
};

TTopRange TopRange(const TFaceMeasure &Face, double ScaleY, int OutHeight, TPlacementRule Rule) {
  const THeadRules &Rules = HeadRules(Rule);
  const double Eye = EyeLineY(Face) * ScaleY;
  const double Hair = Face.HairTop * ScaleY;
  const double Crown = Eye - (Face.Chin.y() * ScaleY - Eye);
  const double H = OutHeight;
  TTopRange Range{0.0, 0.0};
  // A margin below the top edge puts the top at the feature less the margin; the eye line's
  // height above the bottom edge at the eye less the height, plus it.
  if (Rules.HairMargin.Aimed() && Rules.HairMargin.HasAim()) {
    Range = {Hair - Rules.HairMargin.AimOn(H), Hair - Rules.HairMargin.LowOn(H)};
  } else if (Rules.CrownMargin.Aimed() && Rules.CrownMargin.HasAim()) {
    Range = {Crown - Rules.CrownMargin.AimOn(H), Crown - Rules.CrownMargin.LowOn(H)};
  } else if (Rules.EyeAboveBottom.Aimed() && Rules.EyeAboveBottom.HasAim()) {
    // The higher the eyes sit, the less room above the head.
    Range = {Eye - H + Rules.EyeAboveBottom.AimOn(H), Eye - H + Rules.EyeAboveBottom.HighOn(H)};
  }
  // The eye line's bounds win over the margin.
  double Least = -Open;
  double Most = Open;
  if (Rules.EyeAboveBottom.Aimed() && !Rules.EyeAboveBottom.HasAim()) {
    Least = std::max(Least, Eye - H + Rules.EyeAboveBottom.LowOn(H));
    Most = std::min(Most, Eye - H + Rules.EyeAboveBottom.HighOn(H));
  }
  if (Rules.EyeBelowTop.Aimed()) {
    Least = std::max(Least, Eye - Rules.EyeBelowTop.HighOn(H));
    Most = std::min(Most, Eye - Rules.EyeBelowTop.LowOn(H));
  }
  return {std::clamp(Range.Aim, Least, std::max(Least, Most)),
          std::clamp(Range.Lowest, Least, std::max(Least, Most))};
}

struct TZoomGeometry {
  int ViewWidth;
  int ViewHeight;
  double ScaleX; // view pixels per photo pixel
  double ScaleY;
};

TZoomGeometry Geometry(int PhotoWidth, int PhotoHeight, int Zoom) {
  const int ViewWidth = ZoomedSide(PhotoWidth, Zoom);
  const int ViewHeight = ZoomedSide(PhotoHeight, Zoom);
  return {ViewWidth, ViewHeight, double(ViewWidth) / PhotoWidth, double(ViewHeight) / PhotoHeight};
}

class TPlacer {
public:
  TPlacer(const TFaceMeasure &Face, int PhotoWidth, int PhotoHeight, int OutWidth, int OutHeight,
          TPlacementRule Rule)
      : FFace(Face), FPhotoWidth(PhotoWidth), FPhotoHeight(PhotoHeight), FOutWidth(OutWidth),
        FOutHeight(OutHeight), FRule(Rule), FHead(HeadSize(Face, OutWidth, OutHeight, Rule)) {}

  double HeadAt(int Zoom) const {
    const TZoomGeometry G = Geometry(FPhotoWidth, FPhotoHeight, Zoom);
    return FHead.Photo * (FHead.Horizontal ? G.ScaleX : G.ScaleY);
  }

  // The zoom whose head comes closest to the aim; the larger zoom on a tie.
  int AimZoom() const {
    int Best = MaxZoom;
    double BestMiss = std::numeric_limits<double>::infinity();
    for (int Zoom = MaxZoom; Zoom >= 1; --Zoom) {
      const double Miss = std::abs(HeadAt(Zoom) - FHead.Aim);
      if (Miss < BestMiss) {
        Best = Zoom;
        BestMiss = Miss;
      }
    }
    return Best;
  }

  bool TooSmall() const { return HeadAt(MaxZoom) < FHead.Smallest; }

  // The largest zoom, from Zoom up, whose head the rule still allows.
  int LargestZoom(int Zoom) const {
    while (Zoom < MaxZoom && HeadAt(Zoom + 1) <= FHead.Largest) {
      ++Zoom;
    }
    return Zoom;
  }

  // The rule's frame at Zoom, using as little of the top margin's range as fits; nullopt when
  // no position in the range keeps the frame inside the photo.
  std::optional<TPlacement> Fit(int Zoom) const {
    const TPlacement Placement = Wanted(Zoom);
    const TZoomGeometry G = Geometry(FPhotoWidth, FPhotoHeight, Zoom);
    if (Placement.FrameLeft < 0 || Placement.FrameLeft + FOutWidth > G.ViewWidth ||
        Placement.FrameTop < 0 || Placement.FrameTop + FOutHeight > G.ViewHeight) {
      return std::nullopt;
    }
    return Placement;
  }

  TPlacement Clamped(int Zoom) const {
    TPlacement Placement = Wanted(Zoom);
    const TZoomGeometry G = Geometry(FPhotoWidth, FPhotoHeight, Zoom);
    // A frame larger than the view covers all of it, with white beyond.
    const int SpareX = G.ViewWidth - FOutWidth;
    const int SpareY = G.ViewHeight - FOutHeight;
    Placement.FrameLeft = std::clamp(Placement.FrameLeft, std::min(0, SpareX), std::max(0, SpareX));
    Placement.FrameTop = std::clamp(Placement.FrameTop, std::min(0, SpareY), std::max(0, SpareY));
    Placement.Flags |= afFrameClamped;
    return Placement;
  }

private:
  // Centred on the eyes, as high as the top range allows down to the photo's top edge.
  TPlacement Wanted(int Zoom) const {
    const TZoomGeometry G = Geometry(FPhotoWidth, FPhotoHeight, Zoom);
    const double EyeX = (FFace.LeftEye.x() + FFace.RightEye.x()) / 2.0 * G.ScaleX;
    const TTopRange Top = TopRange(FFace, G.ScaleY, FOutHeight, FRule);
    const auto Aim = static_cast<int>(std::lround(Top.Aim));
    const auto Lowest = static_cast<int>(std::lround(Top.Lowest));
    TPlacement Placement;
    Placement.Zoom = Zoom;
    Placement.FrameLeft = static_cast<int>(std::lround(EyeX - FOutWidth / 2.0));
    Placement.FrameTop = std::min(std::max(Aim, 0), Lowest);
    return Placement;
  }

  TFaceMeasure FFace;
  int FPhotoWidth;
  int FPhotoHeight;
  int FOutWidth;
  int FOutHeight;
  TPlacementRule FRule;
  THeadSize FHead;
};

} // namespace

double EyeLineY(const TFaceMeasure &Face) {
  return (Face.LeftEye.y() + Face.RightEye.y()) / 2.0;
}

TFaceMeasure FaceInCrop(const TFaceMeasure &Face, QSize Photo, int Zoom, QPoint Frame) {
  if (Photo.isEmpty()) {
    return Face;
  }
  const double Sx = double(ZoomedSide(Photo.width(), Zoom)) / Photo.width();
  const double Sy = double(ZoomedSide(Photo.height(), Zoom)) / Photo.height();
  const auto Map = [&](QPointF P) {
    return QPointF(P.x() * Sx - Frame.x(), P.y() * Sy - Frame.y());
  };
  TFaceMeasure Out = Face;
  Out.LeftEye = Map(Face.LeftEye);
  Out.RightEye = Map(Face.RightEye);
  Out.Chin = Map(Face.Chin);
  Out.FaceWidth = Face.FaceWidth * Sx;
  Out.HairTop = Face.HairTop * Sy - Frame.y();
  return Out;
}

double RollDegrees(const TFaceMeasure &Face) {
  const QPointF Line = Face.RightEye - Face.LeftEye;
  return std::atan2(Line.y(), Line.x()) * 180.0 / std::numbers::pi;
}

TPlacement PlaceFrame(const TFaceMeasure &Face, int PhotoWidth, int PhotoHeight, int OutWidth,
                      int OutHeight, TPlacementRule Rule) {
  if (PhotoWidth < 1 || PhotoHeight < 1 || OutWidth < 1 || OutHeight < 1) {
    return {};
  }
  const TPlacer Placer(Face, PhotoWidth, PhotoHeight, OutWidth, OutHeight, Rule);
  const int Aim = Placer.AimZoom();
  const TFrameFlags Small = Placer.TooSmall() ? afPhotoTooSmall : 0;
  // Off the photo: first the smallest top margin (inside Fit), then larger heads as far as the
  // rule allows, then clamp. The frame is a fixed number of view pixels, so only a larger zoom
  // brings the photo's edges further out from the face; a smaller head would need more photo.
  const int Largest = Placer.LargestZoom(Aim);
  for (int Zoom = Aim; Zoom <= Largest; ++Zoom) {
    if (std::optional<TPlacement> Placement = Placer.Fit(Zoom)) {
      Placement->Flags |= Small;
      return *Placement;
    }
  }
  TPlacement Placement = Placer.Clamped(Largest);
  Placement.Flags |= Small;
  return Placement;
}

} // namespace quadrel
