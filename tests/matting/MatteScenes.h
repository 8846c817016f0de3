// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Head-and-shoulders scenes whose alpha matte is known by construction: a textured person with
// anti-aliased hair strands 1 to 3 px wide and a soft hair edge, over a backdrop of a chosen
// kind with sensor noise.

#include "Matte.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <vector>

namespace quadrel::test {

enum class TBackdropKind {
  White,          // near-white sheet
  GreyGradient,   // grey, lit from one side
  BlueVignette,   // light blue, darker towards the corners
  StrongGradient, // a wall going from dark to bright
  Flag,           // stripes and a starred canton
  Bookcase,       // shelves of books
};

struct TMatteScene {
  QImage Photo;      // Format_RGB32
  QImage Foreground; // the person's colour under every pixel where alpha > 0
  std::vector<float> Alpha;
  std::vector<QPointF> FacePoints; // on the face, as landmarks would be
  QRect CropArea;                  // an ID crop around the head
};

TMatteScene MakeScene(int Width, int Height, TBackdropKind Kind);

struct TMatteScore {
  double PhotoError = 0.0;     // mean |alpha - true alpha| over the photo
  double CropError = 0.0;      // the same over the ID crop
  double BandError = 0.0;      // the same over the edge: the unknown band and the true edge
  double CompositeError = 0.0; // mean per-channel difference from the exact composite, levels
  long StrayPixels = 0; // more than 3 px outside the true edge, nearer the old backdrop's colour
};

TMatteScore Score(const TMatteScene &Scene, const TMatte &Matte, QRgb Colour);

// The outermost pixels of what the matte took as person, off the face, and how many of them keep
// the value they had in Photo: a line of the old colour around the person.
struct TOutline {
  long Pixels = 0;
  long Kept = 0;
};

TOutline Outline(const QImage &Photo, const TMatte &Matte, const std::vector<QPointF> &FacePoints);

} // namespace quadrel::test
