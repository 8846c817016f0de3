#pragma once

#include "kelTypes.h"

class QPainter;

namespace quadrel {

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

struct TSelectFrame {
  TPoint Points[8];
  int Top, Left, Width, Height, HandleIndex, Mode;
  bool Active;
  int LastX, LastY;
  long double Angle;
};

class Tkelselectbmp {
public:
  Tkelselectbmp(bool ACanTurn, bool ACanResize);

  void SetFrameRect(int ATop, int ALeft, int AWidth, int AHeight);
  void GetFrame(TSelectFrame &Frame) const;
  void DrawFrame(const TSelectFrame &Frame, QPainter &Canvas) const;
  int FrameMouseDown(int X, int Y, TShiftState Shift, TSelectFrame &Frame);
  int FrameMouseMove(int X, int Y, TShiftState Shift, TSelectFrame &Frame);

private:
  // The helper that builds this class adds its private state here.
};

} // namespace quadrel
