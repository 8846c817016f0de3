// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelAreaResample.h"

#include <jpeglib.h>

namespace quadrel {

// libjpeg hands CMYK and YCCK photos over as CMYK; these are their colours in Layout. Adobe's
// applications write the inks inverted (Inverted: their APP14 segment was seen).
inline void CmykToRgb(const JSAMPLE *Cmyk, int Count, bool Inverted, const TPixelBytes &Layout,
                      JSAMPLE *Out) {
  const auto Mix = [](int Colour, int Black) {
    return static_cast<JSAMPLE>((Colour * Black + 127) / 255);
  };
  for (int X = 0; X < Count; ++X, Cmyk += 4, Out += Layout.Size) {
    int C = Cmyk[0];
    int M = Cmyk[1];
    int Ye = Cmyk[2];
    int K = Cmyk[3];
    if (!Inverted) {
      C = 255 - C;
      M = 255 - M;
      Ye = 255 - Ye;
      K = 255 - K;
    }
    Out[Layout.Red] = Mix(C, K);
    Out[Layout.Green] = Mix(M, K);
    Out[Layout.Blue] = Mix(Ye, K);
    if (Layout.Alpha >= 0) {
      Out[Layout.Alpha] = 255;
    }
  }
}

} // namespace quadrel
