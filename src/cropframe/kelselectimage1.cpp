// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelselectimage1.h"

#include "kelImagemath.h"
#include "kelPixelMath.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace quadrel {

namespace {

constexpr int InnerZoneReach = 5;
constexpr int OuterZoneReach = 20;
constexpr qreal HandleRadius = 5;
constexpr int PenWidth = 2;

bool IsCornerHandle(int Handle) {
  return Handle == 1 || Handle == 3 || Handle == 5 || Handle == 7;
}

TPoint Foot(TPoint A, TPoint B, int X, int Y) {
  return PerpendicularFoot(A.x, A.y, B.x, B.y, X, Y);
}

TPoint Middle(TPoint A, TPoint B) {
  return MidPoint(A.x, A.y, B.x, B.y);
}

int EdgeLength(TPoint A, TPoint B) {
  return RoundPixel(PointDistance(A.x, A.y, B.x, B.y));
}

bool WithinOnePixel(int A, int B) {
  return std::abs(static_cast<std::int64_t>(A) - B) <= 1;
}

int Distance(int A, int B) {
  return ClampPixel(std::abs(static_cast<std::int64_t>(A) - B));
}

QPoint ToQt(TPoint P) {
  return {P.x, P.y};
}

// How a resizing drag moves the frame's points, per handle. The points run clockwise from the
// top left corner: 0, 2, 4, 6 are corners and 1, 3, 5, 7 the middles of the edges after them.
enum class TPull {
  ToMouse, // a corner: it goes to the mouse, its neighbours to the feet of the mouse on their sides
  ByDY,    // the top or bottom edge: its points move by the mouse's DY, square to their lines
  ByDX,    // the right or left edge: by the mouse's DX
};
enum class TOrigin { Kept, Top, TopLeft }; // what of Frame.Left and Frame.Top follows point 0

struct THandleRule {
  TPull Pull;
  int Moved[2][2]; // each point moved, with the point its line runs to
  int Meet[5];     // an edge: where line Meet[0]-Meet[1] crosses Meet[2]-Meet[3] goes Meet[4]
  int Middles[4];  // the middles put back between their corners; -1 ends the list
  TOrigin Origin;
};

constexpr int None = -1;
constexpr THandleRule HandleRules[8] = {
    {TPull::ToMouse, {{2, 4}, {6, 4}}, {None}, {1, 3, 7, 5}, TOrigin::TopLeft},
    {TPull::ByDY, {{1, 0}, {0, 2}}, {0, 1, 3, 4, 2}, {7, 3, None}, TOrigin::Top},
    {TPull::ToMouse, {{0, 6}, {4, 6}}, {None}, {1, 7, 3, 5}, TOrigin::TopLeft},
    {TPull::ByDX, {{3, 4}, {2, 4}}, {2, 3, 6, 5, 4}, {1, 5, None}, TOrigin::Kept},
    {TPull::ToMouse, {{6, 0}, {2, 0}}, {None}, {7, 5, 1, 3}, TOrigin::Kept},
    {TPull::ByDY, {{5, 6}, {6, 4}}, {6, 5, 2, 3, 4}, {7, 3, None}, TOrigin::Kept},
    {TPull::ToMouse, {{0, 2}, {4, 2}}, {None}, {7, 1, 5, 3}, TOrigin::TopLeft},
    {TPull::ByDX, {{7, 0}, {0, 6}}, {0, 7, 5, 4, 6}, {1, 5, None}, TOrigin::TopLeft},
};

// The corners each middle lies between, in the order the middle is taken.
constexpr int MiddleEnds[8][2] = {{}, {0, 2}, {}, {2, 4}, {}, {6, 4}, {}, {0, 6}};

// A resizing drag step of the handle on point Handle.
void ResizeBy(int Handle, int X, int Y, TSelectFrame &Frame) {
  const THandleRule &Rule = HandleRules[Handle];
  TPoint(&P)[8] = Frame.Points;
  const int DX = SubPixel(X, Frame.LastX);
  const int DY = SubPixel(Y, Frame.LastY);
  if (Rule.Pull == TPull::ToMouse) {
    P[Handle] = {X, Y};
  }
  for (const auto &[Point, Along] : Rule.Moved) {
    TPoint &Q = P[Point];
    const TPoint R = P[Along];
    switch (Rule.Pull) {
    case TPull::ToMouse:
      Q = Foot(Q, R, X, Y);
      break;
    case TPull::ByDY:
      Q.x = PerpendicularX(Q.x, Q.y, R.x, R.y, DY);
      Q.y = AddPixel(Q.y, DY);
      break;
    case TPull::ByDX:
      Q.y = PerpendicularY(Q.x, Q.y, R.x, R.y, DX);
      Q.x = AddPixel(Q.x, DX);
      break;
    }
  }
  if (Rule.Pull != TPull::ToMouse) {
    const int(&M)[5] = Rule.Meet;
    LineIntersection(P[M[0]], P[M[1]], P[M[2]], P[M[3]], P[M[4]]);
  }
  for (const int M : Rule.Middles) {
    if (M == None) {
      break;
    }
    P[M] = Middle(P[MiddleEnds[M][0]], P[MiddleEnds[M][1]]);
  }
  if (Rule.Origin != TOrigin::Kept) {
    Frame.Top = P[0].y;
  }
  if (Rule.Origin == TOrigin::TopLeft) {
    Frame.Left = P[0].x;
  }
}

} // namespace

Tkelselectbmp::Tkelselectbmp(bool ACanTurn, bool ACanResize)
    : FCanTurn(ACanTurn), FCanResize(ACanResize) {}

void Tkelselectbmp::SetFrameRect(int ATop, int ALeft, int AWidth, int AHeight) {
  FFrame.Top = ATop;
  FFrame.Left = ALeft;
  FFrame.Width = AWidth;
  FFrame.Height = AHeight;
  RebuildHandles();
  FFrame.Active = true;
  FFrame.HandleIndex = 0;
  FFrame.Mode = 0;
  FFrame.Angle = 0;
}

void Tkelselectbmp::GetFrame(TSelectFrame &Frame) const {
  Frame = FFrame;
}

void Tkelselectbmp::DrawFrame(const TSelectFrame &Frame, QPainter &Canvas) const {
  const TPoint(&P)[8] = Frame.Points;
  if (P[0].x == P[2].x || P[0].y == P[6].y) {
    return;
  }
  Canvas.setPen(QPen(Qt::black, PenWidth));
  const QPoint Outline[] = {ToQt(P[0]), ToQt(P[2]), ToQt(P[4]), ToQt(P[6]), ToQt(P[0])};
  Canvas.drawPolyline(Outline, 5);
  Canvas.setPen(QPen(Qt::red, PenWidth));
  for (const TPoint &Handle : P) {
    Canvas.drawEllipse(QPointF(Handle.x, Handle.y), HandleRadius, HandleRadius);
  }
}

TFrameCode Tkelselectbmp::FrameMouseDown(int X, int Y, TShiftState Shift, TSelectFrame &Frame) {
  const bool LeftButton = (Shift & ssLeft) != 0;
  TFrameCode Result = fcNothing;
  if (FFrame.Active && LeftButton) {
    if (PointInPolygon(X, Y, FFrame.Points)) {
      Frame = FFrame;
      RecordGrab(0, fcMove, X, Y);
      Result = fcMove;
    }
    for (int Handle = 1; Handle <= 8; ++Handle) {
      const int Zone = HandleZone(X, Y, FFrame.Points[Handle - 1]);
      if (Zone == 0) {
        continue;
      }
      Frame = FFrame;
      if (Zone == 1 && FCanResize) {
        RecordGrab(Handle, fcResize, X, Y);
        Result = fcResize;
        break;
      }
      if (Zone == 2 && FCanTurn) {
        RecordGrab(Handle, fcTurn, X, Y);
        Result = fcTurn;
        break;
      }
    }
    // A frame that can neither be resized nor turned is moved by a press anywhere.
    if (Result == fcNothing && !FCanResize && !FCanTurn) {
      Frame = FFrame;
      RecordGrab(0, fcMove, X, Y);
      Result = fcMove;
    }
  }
  if (LeftButton && Result == fcNothing && (FCanResize || FCanTurn)) {
    FFrame.Active = true;
    FFrame.Top = Y;
    FFrame.Left = X;
    for (TPoint &Point : FFrame.Points) {
      Point = {X, Y};
    }
    RecordGrab(0, fcNewFrame, X, Y);
    Frame = FFrame;
    Result = fcNewFrame;
  }
  return Result;
}

TFrameCode Tkelselectbmp::FrameMouseMove(int X, int Y, TShiftState Shift, TSelectFrame &Frame) {
  const TFrameCode Result = (Shift & ssLeft) != 0 ? Drag(X, Y, Frame) : Hover(X, Y, Frame);
  if (FCanTurn) {
    KeepAngle();
  }
  return Result;
}

int Tkelselectbmp::HandleZone(int X, int Y, TPoint P) {
  const std::int64_t DX = std::abs(static_cast<std::int64_t>(X) - P.x);
  const std::int64_t DY = std::abs(static_cast<std::int64_t>(Y) - P.y);
  if (DX <= InnerZoneReach && DY <= InnerZoneReach) {
    return 1;
  }
  if (DX <= OuterZoneReach && DY <= OuterZoneReach) {
    return 2;
  }
  return 0;
}

void Tkelselectbmp::SnapToAxes(TSelectFrame &Frame) {
  TPoint(&P)[8] = Frame.Points;
  if (!WithinOnePixel(P[0].x, P[6].x) && !WithinOnePixel(P[2].x, P[4].x) &&
      !WithinOnePixel(P[0].y, P[2].y) && !WithinOnePixel(P[6].y, P[4].y)) {
    return;
  }
  P[6].x = P[0].x;
  P[7] = {P[0].x, HalfSum(P[0].y, P[6].y)};
  P[2].y = P[0].y;
  P[1] = {HalfSum(P[0].x, P[2].x), P[0].y};
  P[4] = {P[2].x, P[6].y};
  P[5] = {HalfSum(P[0].x, P[2].x), P[6].y};
  P[3] = {P[2].x, HalfSum(P[0].y, P[6].y)};
  Frame.Angle = 0;
}

void Tkelselectbmp::RebuildHandles() {
  const int L = FFrame.Left;
  const int T = FFrame.Top;
  const int HalfWidth = FFrame.Width / 2;
  const int HalfHeight = FFrame.Height / 2;
  const int R = AddPixel(L, FFrame.Width);
  const int B = AddPixel(T, FFrame.Height);
  const int MidX = AddPixel(L, HalfWidth);
  const int MidY = AddPixel(T, HalfHeight);
  TPoint(&P)[8] = FFrame.Points;
  P[0] = {L, T};
  P[1] = {MidX, T};
  P[2] = {R, T};
  P[3] = {R, MidY};
  P[4] = {R, B};
  P[5] = {MidX, B};
  P[6] = {L, B};
  P[7] = {L, MidY};
}

void Tkelselectbmp::RecordGrab(int Handle, TFrameCode Code, int X, int Y) {
  FFrame.HandleIndex = Handle;
  FFrame.Mode = Code;
  FFrame.LastX = X;
  FFrame.LastY = Y;
  FDragMode = Code;
  FDragHandle = Handle;
}

TFrameCode Tkelselectbmp::Hover(int X, int Y, TSelectFrame &Frame) {
  if (!FFrame.Active) {
    return fcNothing;
  }
  TFrameCode Result = fcNothing;
  if (PointInPolygon(X, Y, FFrame.Points)) {
    Frame = FFrame;
    Result = fcInside;
  }
  for (int Handle = 1; Handle <= 8; ++Handle) {
    const int Zone = HandleZone(X, Y, FFrame.Points[Handle - 1]);
    if (Zone == 0) {
      continue;
    }
    Frame = FFrame;
    const TFrameCode Code = Zone == 1 && FCanResize ? fcResizeHover
                            : Zone == 2 && FCanTurn ? fcTurnHover
                                                    : fcNothing;
    if (Code != fcNothing) {
      FFrame.HandleIndex = Handle;
      FFrame.Mode = Code;
      FFrame.LastX = X;
      FFrame.LastY = Y;
      Frame = FFrame;
      return Code;
    }
  }
  return Result;
}

TFrameCode Tkelselectbmp::Drag(int X, int Y, TSelectFrame &Frame) {
  FFrame.Active = true;
  Frame = FFrame;
  switch (FDragMode) {
  case fcResize:
    return FCanResize ? ResizeStep(X, Y, Frame) : fcNothing;
  case fcTurn:
    return FCanTurn && IsCornerHandle(FDragHandle) ? TurnStep(X, Y, Frame) : fcNothing;
  case fcMove:
    return MoveStep(X, Y, Frame);
  case fcNewFrame:
    return NewFrameStep(X, Y, Frame);
  default:
    return fcNothing;
  }
}

TFrameCode Tkelselectbmp::ResizeStep(int X, int Y, TSelectFrame &Frame) {
  if (FDragHandle >= 1 && FDragHandle <= 8) {
    ResizeBy(FDragHandle - 1, X, Y, Frame);
  }
  Frame.Width = EdgeLength(Frame.Points[0], Frame.Points[2]);
  Frame.Height = EdgeLength(Frame.Points[0], Frame.Points[6]);
  Frame.LastX = X;
  Frame.LastY = Y;
  SnapToAxes(Frame);
  FFrame = Frame;
  return fcResize;
}

TFrameCode Tkelselectbmp::TurnStep(int X, int Y, TSelectFrame &Frame) {
  TPoint(&P)[8] = Frame.Points;
  TPoint Centre;
  if (FDragHandle == 7) {
    Centre = {AddPixel(P[0].x, static_cast<int>((static_cast<std::int64_t>(P[4].x) - P[0].x) / 2)),
              AddPixel(P[0].y, static_cast<int>((static_cast<std::int64_t>(P[4].y) - P[0].y) / 2))};
  } else if (!LineIntersection(P[0], P[4], P[2], P[6], Centre)) {
    // A frame collapsed to a line or a point has no centre to turn about.
    return fcTurn;
  }
  const long double Sin = TurnSin(Frame.LastX, Frame.LastY, X, Y, Centre.x, Centre.y);
  const long double Cos = TurnCos(Frame.LastX, Frame.LastY, X, Y, Centre.x, Centre.y);
  for (int Corner = 0; Corner < 8; Corner += 2) {
    P[Corner] = RotatePoint(P[Corner].x, P[Corner].y, Centre.x, Centre.y, Sin, Cos);
  }
  P[1] = Middle(P[0], P[2]);
  P[3] = Middle(P[2], P[4]);
  P[5] = Middle(P[4], P[6]);
  P[7] = Middle(P[6], P[0]);
  Frame.LastX = X;
  Frame.LastY = Y;
  SnapToAxes(Frame);
  FFrame = Frame;
  Frame.Width = EdgeLength(P[0], P[2]);
  Frame.Height = EdgeLength(P[0], P[6]);
  return fcTurn;
}

TFrameCode Tkelselectbmp::MoveStep(int X, int Y, TSelectFrame &Frame) {
  const int DX = SubPixel(X, Frame.LastX);
  const int DY = SubPixel(Y, Frame.LastY);
  Frame.Left = AddPixel(Frame.Left, DX);
  Frame.Top = AddPixel(Frame.Top, DY);
  for (TPoint &Point : Frame.Points) {
    Point = {AddPixel(Point.x, DX), AddPixel(Point.y, DY)};
  }
  Frame.LastX = X;
  Frame.LastY = Y;
  FFrame = Frame;
  SnapToAxes(Frame);
  Frame.Width = EdgeLength(Frame.Points[0], Frame.Points[2]);
  Frame.Height = EdgeLength(Frame.Points[0], Frame.Points[6]);
  return fcMove;
}

TFrameCode Tkelselectbmp::NewFrameStep(int X, int Y, TSelectFrame &Frame) {
  TPoint(&P)[8] = Frame.Points;
  P[4] = {X, Y};
  P[6].y = Y;
  P[5].y = Y;
  P[5].x = HalfSum(P[6].x, P[4].x);
  P[2].x = X;
  P[1].x = HalfSum(P[0].x, X);
  P[3].x = X;
  P[3].y = HalfSum(P[2].y, P[4].y);
  Frame.LastX = X;
  Frame.Width = Distance(P[2].x, P[0].x);
  Frame.Height = Distance(P[6].y, P[0].y);
  Frame.LastY = Y;
  SnapToAxes(Frame);
  FFrame = Frame;
  return fcNewFrame;
}

void Tkelselectbmp::KeepAngle() {
  const TPoint(&P)[8] = FFrame.Points;
  if (P[0].x == P[6].x) {
    FFrame.Angle = 0;
  } else if (P[0].x == P[2].x) {
    FFrame.Angle = std::numbers::pi_v<long double> / 2;
  } else {
    FFrame.Angle = -std::atan(static_cast<long double>(static_cast<std::int64_t>(P[0].y) - P[2].y) /
                              static_cast<long double>(static_cast<std::int64_t>(P[0].x) - P[2].x));
  }
}

} // namespace quadrel
