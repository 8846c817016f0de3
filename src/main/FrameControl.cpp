// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameControl.h"

#include "ViewControl.h"
#include "WorkingState.h"

namespace quadrel {

void TFrameControl::MouseDown(TShiftState Shift, int X, int Y) {
  if (FState.IsEmpty()) {
    return;
  }
  TSelectFrame F{};
  FState.Selector().GetFrame(F);
  const TFrameCode R = FState.Selector().FrameMouseDown(X, Y, Shift, F);
  if (R == fcNothing || R == fcMove || R == fcNewFrame) {
    FView.ShowPhotoFrame(FState.CurIndex(), F, true);
  }
}

void TFrameControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (FState.IsEmpty()) {
    return;
  }
  TSelectFrame F{};
  const TFrameCode R = FState.Selector().FrameMouseMove(X, Y, Shift, F);
  switch (R) {
  case fcResizeHover:
    Q_EMIT CursorWanted(Qt::CrossCursor);
    break;
  case fcTurnHover:
    Q_EMIT CursorWanted(Qt::PointingHandCursor);
    break;
  case fcInside:
    Q_EMIT CursorWanted(Qt::SizeAllCursor);
    break;
  case fcResize:
  case fcTurn:
  case fcMove:
  case fcNewFrame:
    FView.ShowPhotoFrame(FState.CurIndex(), F, true);
    break;
  case fcNothing:
    Q_EMIT CursorWanted(Qt::ArrowCursor);
    break;
  }
}

void TFrameControl::MoveBy(int Dx, int Dy) {
  TSelectFrame F{};
  FState.Selector().GetFrame(F);
  const int X = static_cast<int>((static_cast<long long>(F.Left) + F.Points[4].x) / 2);
  const int Y = static_cast<int>((static_cast<long long>(F.Top) + F.Points[4].y) / 2);
  MouseDown(ssLeft, X, Y);
  MouseMove(ssLeft, X + Dx, Y + Dy);
}

void TFrameControl::Resize(int Width, int Height) {
  TSelectFrame F{};
  FState.Selector().GetFrame(F);
  FState.Selector().SetFrameRect(F.Top, F.Left, Width, Height);
  FState.Selector().GetFrame(F);
  FView.ShowPhotoFrame(FState.CurIndex(), F, true);
}

} // namespace quadrel
