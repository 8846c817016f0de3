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
  static int HandleZone(int X, int Y, TPoint P);
  static void SnapToAxes(TSelectFrame &Frame);
  void RebuildHandles();
  void RecordGrab(int Handle, int Code, int X, int Y);
  int Hover(int X, int Y, TSelectFrame &Frame);
  int Drag(int X, int Y, TSelectFrame &Frame);
  int ResizeStep(int X, int Y, TSelectFrame &Frame);
  int TurnStep(int X, int Y, TSelectFrame &Frame);
  int MoveStep(int X, int Y, TSelectFrame &Frame);
  int NewFrameStep(int X, int Y, TSelectFrame &Frame);
  void KeepAngle();

  TSelectFrame FFrame{};
  int FDragMode = 0;
  int FDragHandle = 0;
  bool FCanTurn;
  bool FCanResize;
};

} // namespace quadrel
