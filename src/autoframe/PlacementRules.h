// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HeadRules.h"
#include "kelViewSize.h"

#include <QPoint>
#include <QPointF>
#include <QSize>

namespace quadrel {

// What a result says beside the placement, as bits.
using TFrameFlags = unsigned;
inline constexpr TFrameFlags afNoFace = 1;
inline constexpr TFrameFlags afSeveralFaces = 2;
inline constexpr TFrameFlags afHeadTilted = 4;    // the eye line turns more than the rule allows
inline constexpr TFrameFlags afPhotoTooSmall = 8; // even at 100 % the head stays too small
inline constexpr TFrameFlags afFrameClamped = 16; // pushed back inside the photo, off the rule
inline constexpr TFrameFlags afApproximate = 32;  // from the face box alone, no landmark model
inline constexpr TFrameFlags afStoredTurned = 64; // no upright face, and EXIF says it is turned

// A face in photo pixels: x to the right, y downwards, pixel I covering [I, I + 1).
struct TFaceMeasure {
  QPointF LeftEye;           // on the photo's left: landmarks 36-41, the person's right eye
  QPointF RightEye;          // landmarks 42-47
  QPointF Chin;              // landmark 8
  double FaceWidth = 0.0;    // landmark 0 to landmark 16
  double HairTop = 0.0;      // y of the top of the hair
  bool HairTopFound = false; // false: estimated from the eye line and chin
};

double EyeLineY(const TFaceMeasure &Face);
// The eye line's angle to the horizontal, in degrees; positive when it falls to the right.
double RollDegrees(const TFaceMeasure &Face);

// Face, in photo pixels, as it lands in the crop a frame at Frame (view pixels at Zoom) cuts
// from a Photo-sized photo: the one measurement the placement, the report and the check share.
TFaceMeasure FaceInCrop(const TFaceMeasure &Face, QSize Photo, int Zoom, QPoint Frame);

struct TPlacement {
  int Zoom = 0;      // the program's zoom, 1..100
  int FrameLeft = 0; // view pixels at Zoom
  int FrameTop = 0;
  TFrameFlags Flags = 0; // afPhotoTooSmall and afFrameClamped
};

// The zoom and frame position that put Face where Rule's head rules aim in an OutWidth x OutHeight
// crop of a PhotoWidth x PhotoHeight photo. The crop is the view's pixels under the frame, so every
// margin and share is of the crop.
TPlacement PlaceFrame(const TFaceMeasure &Face, int PhotoWidth, int PhotoHeight, int OutWidth,
                      int OutHeight, TPlacementRule Rule);

} // namespace quadrel
