// SPDX-License-Identifier: GPL-3.0-or-later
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

// What a press or a mouse move over the frame came to; FrameMouseDown and FrameMouseMove answer
// with these, and a frame record's Mode holds the drag chosen by the last press.
enum TFrameCode : int {
  fcNothing = 0,
  fcResizeHover = 1, // over a handle's inner zone
  fcResize = 2,      // a resizing press or drag step
  fcTurnHover = 3,   // over a handle's outer zone
  fcTurn = 4,        // a turning press or drag step
  fcInside = 5,      // over the frame, off its handles
  fcMove = 6,        // a moving press or drag step
  fcNewFrame = 7,    // a press or drag step that draws a new frame
};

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
  TFrameCode FrameMouseDown(int X, int Y, TShiftState Shift, TSelectFrame &Frame);
  TFrameCode FrameMouseMove(int X, int Y, TShiftState Shift, TSelectFrame &Frame);

private:
  static int HandleZone(int X, int Y, TPoint P);
  static void SnapToAxes(TSelectFrame &Frame);
  void RebuildHandles();
  void RecordGrab(int Handle, TFrameCode Code, int X, int Y);
  TFrameCode Hover(int X, int Y, TSelectFrame &Frame);
  TFrameCode Drag(int X, int Y, TSelectFrame &Frame);
  TFrameCode ResizeStep(int X, int Y, TSelectFrame &Frame);
  TFrameCode TurnStep(int X, int Y, TSelectFrame &Frame);
  TFrameCode MoveStep(int X, int Y, TSelectFrame &Frame);
  TFrameCode NewFrameStep(int X, int Y, TSelectFrame &Frame);
  void KeepAngle();

  TSelectFrame FFrame{};
  TFrameCode FDragMode = fcNothing;
  int FDragHandle = 0;
  bool FCanTurn;
  bool FCanResize;
};

} // namespace quadrel
