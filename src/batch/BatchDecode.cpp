// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchDecode.h"

#include "AutoFrame.h"
#include "kelgrayjpeg.h"
#include "keljpeg.h"

#include <algorithm>

namespace quadrel {

namespace {

// How much of a portrait's height the frame takes: on Grace Hopper's head-and-shoulders portrait
// (tests/data/portraits) the rules place frames over 63 to 83 % of it, at 12 and 24 MP alike.
constexpr double UsualFrameShare = 2.0 / 3.0;

} // namespace

int SharedEighths(const TPhotoHeader &Header, const TBatchSettings &Settings) {
  const int Face = GrayCopyEighths(Header.Stored.width(), Header.Stored.height(), MinDetectSide);
  const int Height = Header.Shown(Settings.AsShown).height();
  if (Height < 1) {
    return Face;
  }
  // The view is Zoom of the photo, and the window decodes it at the smallest scale that holds it.
  const double Zoom = Settings.Height / (UsualFrameShare * Height);
  int Crop = 8;
  for (const int Scale : JpegFastScales) {
    if (Scale >= 8.0 * Zoom) {
      Crop = Scale;
      break;
    }
  }
  return std::max(Face, Crop);
}

} // namespace quadrel
