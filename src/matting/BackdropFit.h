// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <vector>

namespace quadrel {

// The backdrop's colour over a region as a quadratic in x and y per channel, which follows a
// lamp's gradient and a lens's vignetting, with how far the sampled pixels stray from it.
struct TBackdropFit {
  QRect Region;
  // Per channel R, G, B: c0 + c1 u + c2 v + c3 u^2 + c4 u v + c5 v^2, with u and v the
  // position in the region scaled to [-1, 1].
  std::array<std::array<double, 6>, 3> Coefficients{};
  double Noise = 0.0;        // the samples' scatter about the fit, levels per channel
  double OutlierShare = 0.0; // samples far off the fit: a pattern, a second object
  double Range = 0.0;        // the fitted brightness's span over the region, in levels
  int Samples = 0;

  // The fitted colour at pixel (X, Y) is Row(Y).At(U(X), Colour), a row at a time for whole
  // images. Far outside the region it is held at what it is a region's width out, since a
  // quadratic strays fast beyond its samples.
  struct TRow {
    std::array<std::array<double, 3>, 3> Terms; // per channel: 1, u and u^2 at this row
    void At(double U, float *Colour) const {
      for (int C = 0; C < 3; ++C) {
        Colour[C] = static_cast<float>(Terms[C][0] + (Terms[C][1] + Terms[C][2] * U) * U);
      }
    }
  };
  double U(int X) const;
  TRow Row(int Y) const;
};

// Which pixels may show the backdrop: false where the person is expected.
using TSampleMask = std::vector<unsigned char>; // one per image pixel, row by row

// Fits the backdrop to the pixels of Image (RGB32) inside Region that Usable allows, leaving out
// what strays from the fit by far (hair, a collar) over a few rounds.
TBackdropFit FitBackdrop(const QImage &Image, const QRect &Region, const TSampleMask &Usable);

// Whether a fit describes a backdrop plain enough to take the person off it.
bool IsPlain(const TBackdropFit &Fit);

} // namespace quadrel
