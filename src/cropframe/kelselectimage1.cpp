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

constexpr int NothingCode = 0;
constexpr int ResizeHoverCode = 1;
constexpr int ResizeCode = 2;
constexpr int TurnHoverCode = 3;
constexpr int TurnCode = 4;
constexpr int InsideCode = 5;
constexpr int MoveCode = 6;
constexpr int NewFrameCode = 7;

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

int Tkelselectbmp::FrameMouseDown(int X, int Y, TShiftState Shift, TSelectFrame &Frame) {
  const bool LeftButton = (Shift & ssLeft) != 0;
  int Result = NothingCode;
  if (FFrame.Active && LeftButton) {
    if (PointInPolygon(X, Y, FFrame.Points)) {
      Frame = FFrame;
      RecordGrab(0, MoveCode, X, Y);
      Result = MoveCode;
    }
    for (int Handle = 1; Handle <= 8; ++Handle) {
      const int Zone = HandleZone(X, Y, FFrame.Points[Handle - 1]);
      if (Zone == 0) {
        continue;
      }
      Frame = FFrame;
      if (Zone == 1 && FCanResize) {
        RecordGrab(Handle, ResizeCode, X, Y);
        Result = ResizeCode;
        break;
      }
      if (Zone == 2 && FCanTurn) {
        RecordGrab(Handle, TurnCode, X, Y);
        Result = TurnCode;
        break;
      }
    }
    // A frame that can neither be resized nor turned is moved by a press anywhere.
    if (Result == NothingCode && !FCanResize && !FCanTurn) {
      Frame = FFrame;
      RecordGrab(0, MoveCode, X, Y);
      Result = MoveCode;
    }
  }
  if (LeftButton && Result == NothingCode && (FCanResize || FCanTurn)) {
    FFrame.Active = true;
    FFrame.Top = Y;
    FFrame.Left = X;
    for (TPoint &Point : FFrame.Points) {
      Point = {X, Y};
    }
    RecordGrab(0, NewFrameCode, X, Y);
    Frame = FFrame;
    Result = NewFrameCode;
  }
  return Result;
}

int Tkelselectbmp::FrameMouseMove(int X, int Y, TShiftState Shift, TSelectFrame &Frame) {
  const int Result = (Shift & ssLeft) != 0 ? Drag(X, Y, Frame) : Hover(X, Y, Frame);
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

void Tkelselectbmp::RecordGrab(int Handle, int Code, int X, int Y) {
  FFrame.HandleIndex = Handle;
  FFrame.Mode = Code;
  FFrame.LastX = X;
  FFrame.LastY = Y;
  FDragMode = Code;
  FDragHandle = Handle;
}

int Tkelselectbmp::Hover(int X, int Y, TSelectFrame &Frame) {
  if (!FFrame.Active) {
    return NothingCode;
  }
  int Result = NothingCode;
  if (PointInPolygon(X, Y, FFrame.Points)) {
    Frame = FFrame;
    Result = InsideCode;
  }
  for (int Handle = 1; Handle <= 8; ++Handle) {
    const int Zone = HandleZone(X, Y, FFrame.Points[Handle - 1]);
    if (Zone == 0) {
      continue;
    }
    Frame = FFrame;
    const int Code = Zone == 1 && FCanResize ? ResizeHoverCode
                     : Zone == 2 && FCanTurn ? TurnHoverCode
                                             : NothingCode;
    if (Code != NothingCode) {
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

int Tkelselectbmp::Drag(int X, int Y, TSelectFrame &Frame) {
  FFrame.Active = true;
  Frame = FFrame;
  switch (FDragMode) {
  case ResizeCode:
    return FCanResize ? ResizeStep(X, Y, Frame) : NothingCode;
  case TurnCode:
    return FCanTurn && IsCornerHandle(FDragHandle) ? TurnStep(X, Y, Frame) : NothingCode;
  case MoveCode:
    return MoveStep(X, Y, Frame);
  case NewFrameCode:
    return NewFrameStep(X, Y, Frame);
  default:
    return NothingCode;
  }
}

int Tkelselectbmp::ResizeStep(int X, int Y, TSelectFrame &Frame) {
  TPoint(&P)[8] = Frame.Points;
  const int DX = SubPixel(X, Frame.LastX);
  const int DY = SubPixel(Y, Frame.LastY);
  switch (FDragHandle) {
  case 1:
    P[0] = {X, Y};
    Frame.Left = X;
    Frame.Top = Y;
    P[2] = Foot(P[2], P[4], X, Y);
    P[1] = Middle(P[0], P[2]);
    P[3] = Middle(P[2], P[4]);
    P[6] = Foot(P[6], P[4], X, Y);
    P[7] = Middle(P[0], P[6]);
    P[5] = Middle(P[6], P[4]);
    break;
  case 2:
    P[1].x = PerpendicularX(P[1].x, P[1].y, P[0].x, P[0].y, DY);
    P[1].y = AddPixel(P[1].y, DY);
    P[0].x = PerpendicularX(P[0].x, P[0].y, P[2].x, P[2].y, DY);
    P[0].y = AddPixel(P[0].y, DY);
    LineIntersection(P[0], P[1], P[3], P[4], P[2]);
    Frame.Top = P[0].y;
    P[7] = Middle(P[0], P[6]);
    P[3] = Middle(P[2], P[4]);
    break;
  case 3:
    P[2] = {X, Y};
    P[0] = Foot(P[0], P[6], X, Y);
    Frame.Left = P[0].x;
    Frame.Top = P[0].y;
    P[1] = Middle(P[0], P[2]);
    P[7] = Middle(P[0], P[6]);
    P[4] = Foot(P[4], P[6], X, Y);
    P[3] = Middle(P[2], P[4]);
    P[5] = Middle(P[6], P[4]);
    break;
  case 4:
    P[3].y = PerpendicularY(P[3].x, P[3].y, P[4].x, P[4].y, DX);
    P[3].x = AddPixel(P[3].x, DX);
    P[2].y = PerpendicularY(P[2].x, P[2].y, P[4].x, P[4].y, DX);
    P[2].x = AddPixel(P[2].x, DX);
    LineIntersection(P[2], P[3], P[6], P[5], P[4]);
    P[1] = Middle(P[0], P[2]);
    P[5] = Middle(P[6], P[4]);
    break;
  case 5:
    P[4] = {X, Y};
    P[6] = Foot(P[6], P[0], X, Y);
    P[7] = Middle(P[0], P[6]);
    P[5] = Middle(P[6], P[4]);
    P[2] = Foot(P[2], P[0], X, Y);
    P[1] = Middle(P[0], P[2]);
    P[3] = Middle(P[2], P[4]);
    break;
  case 6:
    P[5].x = PerpendicularX(P[5].x, P[5].y, P[6].x, P[6].y, DY);
    P[5].y = AddPixel(P[5].y, DY);
    P[6].x = PerpendicularX(P[6].x, P[6].y, P[4].x, P[4].y, DY);
    P[6].y = AddPixel(P[6].y, DY);
    LineIntersection(P[6], P[5], P[2], P[3], P[4]);
    P[7] = Middle(P[0], P[6]);
    P[3] = Middle(P[2], P[4]);
    break;
  case 7:
    P[6] = {X, Y};
    P[0] = Foot(P[0], P[2], X, Y);
    Frame.Left = P[0].x;
    Frame.Top = P[0].y;
    P[7] = Middle(P[0], P[6]);
    P[1] = Middle(P[0], P[2]);
    P[4] = Foot(P[4], P[2], X, Y);
    P[5] = Middle(P[6], P[4]);
    P[3] = Middle(P[2], P[4]);
    break;
  case 8:
    P[7].y = PerpendicularY(P[7].x, P[7].y, P[0].x, P[0].y, DX);
    P[7].x = AddPixel(P[7].x, DX);
    P[0].y = PerpendicularY(P[0].x, P[0].y, P[6].x, P[6].y, DX);
    P[0].x = AddPixel(P[0].x, DX);
    Frame.Left = P[0].x;
    Frame.Top = P[0].y;
    LineIntersection(P[0], P[7], P[5], P[4], P[6]);
    P[1] = Middle(P[0], P[2]);
    P[5] = Middle(P[6], P[4]);
    break;
  }
  Frame.Width = EdgeLength(P[0], P[2]);
  Frame.Height = EdgeLength(P[0], P[6]);
  Frame.LastX = X;
  Frame.LastY = Y;
  SnapToAxes(Frame);
  FFrame = Frame;
  return ResizeCode;
}

int Tkelselectbmp::TurnStep(int X, int Y, TSelectFrame &Frame) {
  TPoint(&P)[8] = Frame.Points;
  TPoint Centre;
  if (FDragHandle == 7) {
    Centre = {AddPixel(P[0].x, static_cast<int>((static_cast<std::int64_t>(P[4].x) - P[0].x) / 2)),
              AddPixel(P[0].y, static_cast<int>((static_cast<std::int64_t>(P[4].y) - P[0].y) / 2))};
  } else if (!LineIntersection(P[0], P[4], P[2], P[6], Centre)) {
    // A frame collapsed to a line or a point has no centre to turn about.
    return TurnCode;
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
  return TurnCode;
}

int Tkelselectbmp::MoveStep(int X, int Y, TSelectFrame &Frame) {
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
  return MoveCode;
}

int Tkelselectbmp::NewFrameStep(int X, int Y, TSelectFrame &Frame) {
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
  return NewFrameCode;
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
