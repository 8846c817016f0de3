// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRgb>

namespace quadrel {

// A colour in CIELAB, D65 white.
struct TLab {
  double L = 0.0;
  double A = 0.0;
  double B = 0.0;
};

// An sRGB pixel (IEC 61966-2-1) in CIELAB (CIE 15), through XYZ with the D65 white point.
TLab LabOf(QRgb Pixel);

// The CIEDE2000 colour difference (CIE 142-2001), with kL = kC = kH = 1.
double DeltaE2000(const TLab &One, const TLab &Other);

} // namespace quadrel
