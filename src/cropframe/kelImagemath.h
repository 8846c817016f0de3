// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelTypes.h"

#include <span>

namespace quadrel {

TPoint PerpendicularFoot(int X1, int Y1, int X2, int Y2, int PX, int PY);
int PerpendicularY(int X1, int Y1, int X2, int Y2, int DX);
int PerpendicularX(int X1, int Y1, int X2, int Y2, int DY);
TPoint MidPoint(int X1, int Y1, int X2, int Y2);
bool LineIntersection(TPoint P1, TPoint P2, TPoint P3, TPoint P4, TPoint &R);
bool PointInPolygon(int X, int Y, std::span<const TPoint> Points);
TPoint RotatePoint(int X, int Y, int CX, int CY, long double SinA, long double CosA);
long double TurnSin(int X1, int Y1, int X2, int Y2, int CX, int CY);
long double TurnCos(int X1, int Y1, int X2, int Y2, int CX, int CY);
double PointDistance(int X1, int Y1, int X2, int Y2);

} // namespace quadrel
