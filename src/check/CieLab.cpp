// SPDX-License-Identifier: GPL-3.0-or-later
#include "CieLab.h"

#include <array>
#include <cmath>
#include <numbers>

namespace quadrel {

namespace {

// IEC 61966-2-1: the sRGB transfer function undone, one entry per 8-bit level.
const std::array<double, 256> &LinearLevels() {
  static const std::array<double, 256> Levels = [] {
    std::array<double, 256> Made{};
    for (int I = 0; I < 256; ++I) {
      const double C = I / 255.0;
      Made[static_cast<std::size_t>(I)] =
          C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
    }
    return Made;
  }();
  return Levels;
}

// CIE 15: the cube root, with the linear piece below (6/29)^3.
double LabF(double T) {
  constexpr double Delta = 6.0 / 29.0;
  return T > Delta * Delta * Delta ? std::cbrt(T) : T / (3.0 * Delta * Delta) + 4.0 / 29.0;
}

double Radians(double Degrees) {
  return Degrees * std::numbers::pi / 180.0;
}

double HueDegrees(double B, double A) {
  if (A == 0.0 && B == 0.0) {
    return 0.0;
  }
  const double H = std::atan2(B, A) * 180.0 / std::numbers::pi;
  return H < 0.0 ? H + 360.0 : H;
}

double Pow7(double X) {
  const double X2 = X * X;
  return X2 * X2 * X2 * X;
}

} // namespace

TLab LabOf(QRgb Pixel) {
  const std::array<double, 256> &Linear = LinearLevels();
  const double R = Linear[static_cast<std::size_t>(qRed(Pixel))];
  const double G = Linear[static_cast<std::size_t>(qGreen(Pixel))];
  const double B = Linear[static_cast<std::size_t>(qBlue(Pixel))];
  // IEC 61966-2-1's matrix to XYZ, divided by the D65 white (0.95047, 1, 1.08883).
  const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
  const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
  const double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
  const double FX = LabF(X);
  const double FY = LabF(Y);
  const double FZ = LabF(Z);
  return {116.0 * FY - 16.0, 500.0 * (FX - FY), 200.0 * (FY - FZ)};
}

// The formula as Sharma, Wu and Dalal (2005) write it out, hue angles in degrees.
double DeltaE2000(const TLab &One, const TLab &Other) {
  const double Twenty5To7 = Pow7(25.0);
  const double CBar = (std::hypot(One.A, One.B) + std::hypot(Other.A, Other.B)) / 2.0;
  const double G = 0.5 * (1.0 - std::sqrt(Pow7(CBar) / (Pow7(CBar) + Twenty5To7)));
  const double A1 = (1.0 + G) * One.A;
  const double A2 = (1.0 + G) * Other.A;
  const double C1 = std::hypot(A1, One.B);
  const double C2 = std::hypot(A2, Other.B);
  const double H1 = HueDegrees(One.B, A1);
  const double H2 = HueDegrees(Other.B, A2);

  const double DeltaL = Other.L - One.L;
  const double DeltaC = C2 - C1;
  double DeltaH = 0.0;
  if (C1 * C2 != 0.0) {
    DeltaH = H2 - H1;
    if (DeltaH > 180.0) {
      DeltaH -= 360.0;
    } else if (DeltaH < -180.0) {
      DeltaH += 360.0;
    }
  }
  const double DeltaBigH = 2.0 * std::sqrt(C1 * C2) * std::sin(Radians(DeltaH / 2.0));

  const double LBar = (One.L + Other.L) / 2.0;
  const double CBarPrime = (C1 + C2) / 2.0;
  double HBar = H1 + H2;
  if (C1 * C2 != 0.0) {
    if (std::abs(H1 - H2) <= 180.0) {
      HBar /= 2.0;
    } else {
      HBar = HBar < 360.0 ? (HBar + 360.0) / 2.0 : (HBar - 360.0) / 2.0;
    }
  }
  const double T = 1.0 - 0.17 * std::cos(Radians(HBar - 30.0)) +
                   0.24 * std::cos(Radians(2 * HBar)) + 0.32 * std::cos(Radians(3 * HBar + 6.0)) -
                   0.20 * std::cos(Radians(4 * HBar - 63.0));
  const double Theta = 30.0 * std::exp(-std::pow((HBar - 275.0) / 25.0, 2.0));
  const double RC = 2.0 * std::sqrt(Pow7(CBarPrime) / (Pow7(CBarPrime) + Twenty5To7));
  const double L50 = (LBar - 50.0) * (LBar - 50.0);
  const double SL = 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
  const double SC = 1.0 + 0.045 * CBarPrime;
  const double SH = 1.0 + 0.015 * CBarPrime * T;
  const double RT = -std::sin(Radians(2.0 * Theta)) * RC;
  const double TermL = DeltaL / SL;
  const double TermC = DeltaC / SC;
  const double TermH = DeltaBigH / SH;
  return std::sqrt(TermL * TermL + TermC * TermC + TermH * TermH + RT * TermC * TermH);
}

} // namespace quadrel
