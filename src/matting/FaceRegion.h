// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <vector>

namespace quadrel {

// The face's landmarks as the matte uses them: their convex hull, kept pixel for pixel, and
// where the head and body are expected, kept out of the backdrop's samples.
class TFaceRegion {
public:
  // Points in image pixels (pixel I covering [I, I + 1)); fewer than three make an empty region.
  explicit TFaceRegion(const std::vector<QPointF> &Points);

  bool Empty() const { return FHull.size() < 3; }
  const std::vector<QPointF> &Hull() const { return FHull; }
  // The hull's bounding box: brows to chin, cheek to cheek.
  QRectF Bounds() const { return FBounds; }

  // One byte per pixel of an image of this size, row by row: 1 where the pixel's centre lies
  // inside the hull.
  std::vector<unsigned char> Inside(QSize Image) const;
  // 1 where the backdrop may show: outside the head with its hair, and above the chin.
  std::vector<unsigned char> BackdropCandidates(QSize Image) const;

private:
  std::vector<QPointF> FHull; // counter-clockwise on screen
  QRectF FBounds;
};

} // namespace quadrel
