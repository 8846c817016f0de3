// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The crop frame over the view: the mouse and the arrow keys move it, the size fields size it,
// and the view shows it at once. The pointer's shape tells what a press would do there.

#include "kelselectimage1.h"

#include <QObject>

namespace quadrel {

class TViewControl;
class TWorkingState;

class TFrameControl : public QObject {
  Q_OBJECT
public:
  TFrameControl(TWorkingState &State, TViewControl &View) : FState(State), FView(View) {}

  void MouseDown(TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  // The same steps as a mouse drag over that distance, from the frame's middle.
  void MoveBy(int Dx, int Dy);
  // The frame takes the output size, keeping its top-left corner.
  void Resize(int Width, int Height);

Q_SIGNALS:
  void CursorWanted(Qt::CursorShape Shape);

private:
  TWorkingState &FState;
  TViewControl &FView;
};

} // namespace quadrel
