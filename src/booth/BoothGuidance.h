// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the booth tells the person in front of the camera, from one frame's face: the ID photo's
// frame and head zone where 自动定位 would put them on this frame, and the one thing to change
// first. No widgets, no clock.

#include "FaceMeasure.h"
#include "PlacementRules.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

namespace quadrel {

// One frame's face, in the frame's pixels.
struct TFaceReading {
  QSize FrameSize;
  bool Found = false;
  bool Several = false; // a second face scoring as a person's, not a faint pattern
  TFaceMeasure Face;
  std::optional<TLandmarks> Landmarks; // without the landmark model: none
  double Grey = 0.0;                   // the face's mean grey level, 0..255
};

// The ID photo the booth frames for.
struct TBoothTarget {
  int Width = 160;
  int Height = 200;
  TPlacementRule Rule = TPlacementRule::Head;
};

enum class TGuidance {
  NoFace,
  Several,
  Closer,
  Farther,
  Left, // the person's own left
  Right,
  Straighten,
  LookAhead,
  TooDark,
  TooBright,
  Hold,
};

QString GuidanceText(TGuidance Guidance);

// Drawn over the live picture, in frame pixels.
struct TGuide {
  bool Shown = false;
  QRectF Frame;     // the ID photo's frame
  double Crown = 0; // the band the head fills, from crown to chin
  double Chin = 0;
  double EyeLine = 0;
};

struct TBoothReading {
  TGuidance Guidance = TGuidance::NoFace;
  TGuide Guide;
  QPointF FaceAt; // between the eyes, for telling a still face
};

// How far the nose sits off the middle of the face, as a share of the face's width: 0 looking
// straight at the camera.
double YawShare(const TLandmarks &Points);

TBoothReading Judge(const TFaceReading &Reading, const TBoothTarget &Target);

} // namespace quadrel
