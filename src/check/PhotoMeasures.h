// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CieLab.h"
#include "PlacementRules.h"

#include <QImage>
#include <QRect>
#include <vector>

namespace quadrel {

// The plain backdrop an ID photo stands against, from the bands that hold no head.
struct TBackdrop {
  TLab Mean;
  QRgb MeanColour = 0;
  // The root mean square CIEDE2000 distance of its pixels from their mean, over the 80 % of
  // them nearest the mean.
  double Spread = 0.0;
  int Pixels = 0;
};

// Where a face's skin and features are, on the photo: between the cheeks, from the brows to
// above the chin.
QRect FaceRegion(const TFaceMeasure &Face, QSize Photo);

// The bands above the head and beside it down to the eye line, clear of the hair; with no face,
// the top tenth of the photo.
std::vector<QRect> BackdropBands(const TFaceMeasure *Face, QSize Photo);

// Pixels inside Others (further heads in the photo) are not backdrop.
TBackdrop MeasureBackdrop(const QImage &Photo, const std::vector<QRect> &Bands,
                          const std::vector<QRect> &Others = {});

// Where a head stands whose face a detector found at Box (in photo pixels): from the top edge
// down to the chin, as wide as its hair can reach.
QRect HeadArea(const QRectF &Box);

struct TExposure {
  double MeanLightness = 0.0; // CIELAB L*
  double DarkShare = 0.0;     // of the pixels, at most luma 5: clipped to black
  double BrightShare = 0.0;   // at least luma 250: clipped to white
};

TExposure MeasureExposure(const QImage &Photo, QRect Region);

// The variance of the 4-neighbour Laplacian over Region's luma, the region first resampled to a
// face width of NormalFaceWidth pixels and its luma scaled to a mean of 128, so that one
// threshold holds for every output size and exposure.
double LaplacianVariance(const QImage &Photo, QRect Region, double FaceWidth);
inline constexpr int NormalFaceWidth = 128;

} // namespace quadrel
