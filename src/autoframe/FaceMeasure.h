// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FaceChoice.h"
#include "PlacementRules.h"
#include "kelgrayjpeg.h"

#include <QPointF>
#include <array>

namespace quadrel {

// dlib's 68 face landmarks on the grey picture, in its pixels (pixel I covering [I, I + 1)).
using TLandmarks = std::array<QPointF, 68>;

// The face in photo pixels from its landmarks on Picture, the hair top scanned for with the
// background sampled in HairBandRows at the top (0: as THairSearch does by default).
TFaceMeasure MeasureLandmarks(const TLandmarks &Points, const TGrayPicture &Picture,
                              int HairBandRows = 0);

// The same estimated from the detector's box alone, for when there is no landmark model.
TFaceMeasure MeasureBox(const TFaceBox &Box, const TGrayPicture &Picture);

} // namespace quadrel
