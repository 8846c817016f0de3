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
  const double EyeToChin = Face.Chin.y() - EyeLineY(Face);
  const double ChinToHair = Face.Chin.y() - Face.HairTop;
  switch (Rule) {
  case TPlacementRule::Ga461:
    // GA 461: the face 207 +/- 14 px wide in the 358 px wide crop.
    return {Face.FaceWidth, true, 207.0 / 358.0 * OutWidth, 193.0 / 358.0 * OutWidth,
            221.0 / 358.0 * OutWidth};
  case TPlacementRule::Icao:
    // ICAO: chin to crown 70-80 % of the height, aim 75 %; the crown is one eye-to-chin
    // distance above the eye line.
    return {2.0 * EyeToChin, false, 0.75 * OutHeight, 0.70 * OutHeight, 0.80 * OutHeight};
  case TPlacementRule::Us:
    // US: chin to top of head 50-69 % of the height (1 to 1 3/8 in of 2 in), aim 60 %.
    return {ChinToHair, false, 0.60 * OutHeight, 0.50 * OutHeight, 0.69 * OutHeight};
  case TPlacementRule::Head:
    break;
  }
  // One-inch and two-inch photos: chin to top of hair 62 % of the height. No standard gives a
  // tolerance; within 5 points either way the head still fills the photo as these do.
  return {ChinToHair, false, 0.62 * OutHeight, 0.57 * OutHeight, 0.67 * OutHeight};
}

// Where the frame's top edge may go, in view pixels: Aim is the rule's, Lowest the furthest down
// the rule's smallest top margin lets it go (Lowest >= Aim).
struct TTopRange {
  double Aim;
  double Lowest;
};

TTopRange TopRange(const TFaceMeasure &Face, double ScaleY, int OutHeight, TPlacementRule Rule) {
  const double Eye = EyeLineY(Face) * ScaleY;
  const double Hair = Face.HairTop * ScaleY;
  const double Height = OutHeight;
  switch (Rule) {
  case TPlacementRule::Ga461: {
    // GA 461, of the 441 px high crop: the top of the hair 7-21 px below the top edge, aim 14;
    // the eye line at least 207 px above the bottom edge, which wins over the hair margin.
    const double Px = Height / 441.0;
    const double EyeLimit = Eye + 207.0 * Px - Height;
    return {std::max(Hair - 14.0 * Px, EyeLimit), std::max(Hair - 7.0 * Px, EyeLimit)};
  }
  case TPlacementRule::Icao: {
    // ICAO: about 10 % above the crown; 3 mm of the 45 is the least 35 x 45 photos accept.
    const double Crown = Eye - (Face.Chin.y() * ScaleY - Eye);
    return {Crown - 0.10 * Height, Crown - 3.0 / 45.0 * Height};
  }
  case TPlacementRule::Us:
    // US: the eyes 56-69 % of the height above the bottom edge, aim between, 62.5 %; the higher
    // they sit, the less room above the head.
    return {Eye - (1.0 - 0.625) * Height, Eye - (1.0 - 0.69) * Height};
  case TPlacementRule::Head:
    break;
  }
  // One-inch and two-inch photos: 11 % above the hair, and no less than 6 %.
  return {Hair - 0.11 * Height, Hair - 0.06 * Height};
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
