// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelImagemath.h"

#include "kelPixelMath.h"

#include <cmath>
#include <cstdint>

namespace quadrel {

namespace {

long double Difference(int A, int B) {
  return static_cast<long double>(static_cast<std::int64_t>(A) - B);
}

// Slope of the line through (X1, Y1) and (X2, Y2); the callers rule out X1 = X2.
long double Slope(int X1, int Y1, int X2, int Y2) {
  return Difference(Y1, Y2) / Difference(X1, X2);
}

// A vertical line gets a huge finite slope so that the turn formula needs no branch.
double SlopeFromCentre(int X, int Y, int CX, int CY) {
  if (X == CX) {
    return 999999;
  }
  return static_cast<double>(Slope(X, Y, CX, CY));
}

struct TurnAngle {
  bool QuarterTurn; // g·h + 1 = 0: the lines are perpendicular
  bool Clockwise;   // sign of a quarter turn
  double A;
};

TurnAngle MeasureTurn(int X1, int Y1, int X2, int Y2, int CX, int CY) {
  const double G = SlopeFromCentre(X2, Y2, CX, CY);
  const double H = SlopeFromCentre(X1, Y1, CX, CY);
  const long double Denominator = static_cast<long double>(G) * H + 1;
  if (Denominator == 0) {
    return {true, G > H, 0};
  }
  const double T = static_cast<double>((static_cast<long double>(G) - H) / Denominator);
  return {false, false, static_cast<double>(std::atan(static_cast<long double>(T)))};
}

} // namespace

TPoint PerpendicularFoot(int X1, int Y1, int X2, int Y2, int PX, int PY) {
  if (X2 == X1) {
    return {X1, PY};
  }
  if (Y2 == Y1) {
    return {PX, Y1};
  }
  const long double K = Slope(X1, Y1, X2, Y2);
  const long double B = Y1 - K * X1;
  const long double Denominator = K * K + 1;
  return {RoundPixel((PX + K * PY - K * B) / Denominator),
          RoundPixel((K * PX + K * K * PY + B) / Denominator)};
}

int PerpendicularY(int X1, int Y1, int X2, int Y2, int DX) {
  if (X2 == X1 || Y2 == Y1) {
    return Y1;
  }
  const long double M = -1 / Slope(X1, Y1, X2, Y2);
  const long double C = Y1 - M * X1;
  return RoundPixel(M * (static_cast<long double>(X1) + DX) + C);
}

int PerpendicularX(int X1, int Y1, int X2, int Y2, int DY) {
  if (X2 == X1 || Y2 == Y1) {
    return X1;
  }
  const long double M = -1 / Slope(X1, Y1, X2, Y2);
  const long double C = Y1 - M * X1;
  return RoundPixel(((static_cast<long double>(Y1) + DY) - C) / M);
}

TPoint MidPoint(int X1, int Y1, int X2, int Y2) {
  return {HalfSum(X1, X2), HalfSum(Y1, Y2)};
}

bool LineIntersection(TPoint P1, TPoint P2, TPoint P3, TPoint P4, TPoint &R) {
  const long double A1 = Difference(P2.y, P1.y);
  const long double B1 = Difference(P1.x, P2.x);
  const long double A2 = Difference(P4.y, P3.y);
  const long double B2 = Difference(P3.x, P4.x);
  // Each product has at most 63 significant bits and each difference at most 64, so the
  // 64-bit mantissa holds the C terms exactly, like a wide integer would.
  const long double C1 = Difference(P2.x, P1.x) * P1.y - A1 * P1.x;
  const long double C2 = Difference(P4.x, P3.x) * P3.y - A2 * P3.x;
  const long double D = A1 * B2 - B1 * A2;
  if (D == 0) {
    return false;
  }
  R = {RoundPixel((B1 * C2 - B2 * C1) / D), RoundPixel((A2 * C1 - A1 * C2) / D)};
  return true;
}

bool PointInPolygon(int X, int Y, std::span<const TPoint> Points) {
  const std::size_t N = Points.size();
  if (N < 3) {
    return false;
  }
  bool Inside = false;
  for (std::size_t I = 0; I < N; ++I) {
    const double X1 = Points[I].x;
    const double Y1 = Points[I].y;
    const double X2 = Points[(I + 1) % N].x;
    const double Y2 = Points[(I + 1) % N].y;
    // The half-open span skips horizontal edges and counts a shared vertex once.
    if ((Y1 <= Y && Y < Y2) || (Y2 <= Y && Y < Y1)) {
      const long double Slide = (static_cast<long double>(X1) - X2) *
                                (static_cast<long double>(Y1) - Y) /
                                (static_cast<long double>(Y1) - Y2);
      const double XC = static_cast<double>(X1 - Slide);
      if (X > XC) {
        Inside = !Inside;
      }
    }
  }
  return Inside;
}

TPoint RotatePoint(int X, int Y, int CX, int CY, long double SinA, long double CosA) {
  const long double DX = Difference(X, CX);
  const long double DY = Difference(Y, CY);
  return {RoundPixel(DX * CosA - DY * SinA + CX), RoundPixel(DX * SinA + DY * CosA + CY)};
}

long double TurnSin(int X1, int Y1, int X2, int Y2, int CX, int CY) {
  const TurnAngle Turn = MeasureTurn(X1, Y1, X2, Y2, CX, CY);
  if (Turn.QuarterTurn) {
    return Turn.Clockwise ? 1 : -1;
  }
  return std::sin(static_cast<long double>(Turn.A));
}

long double TurnCos(int X1, int Y1, int X2, int Y2, int CX, int CY) {
  const TurnAngle Turn = MeasureTurn(X1, Y1, X2, Y2, CX, CY);
  if (Turn.QuarterTurn) {
    return 0;
  }
  return std::cos(static_cast<long double>(Turn.A));
}

double PointDistance(int X1, int Y1, int X2, int Y2) {
  // Squares of 32-bit differences are exact in the 64-bit mantissa.
  const long double DX = Difference(X1, X2);
  const long double DY = Difference(Y1, Y2);
  return static_cast<double>(std::sqrt(DX * DX + DY * DY));
}

} // namespace quadrel
