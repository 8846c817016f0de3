// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlacementControl.h"

#include "MainFields.h"
#include "StatusText.h"
#include "WorkingState.h"
#include "kelerror.h"
#include "kelwindows.h"

namespace quadrel {

TPlacementControl::TPlacementControl(const TMainFields &Fields, TWorkingState &State)
    : FFields(Fields), FState(State),
      FPlacer(this, [this](const TPlaceRequest &Request, const TFrameResult &Result) {
        RunHandler([&] { Done(Request, Result); });
      }) {}

void TPlacementControl::Place() {
  if (!FState.HasCurrent()) {
    Q_EMIT Status(QStringLiteral("没有照片，不能自动定位"));
    return;
  }
  const QString &FileName = FState.FileList()[FState.CurIndex()];
  FPlacer.Request({FileName, FState.CurIndex(), FFields.OutputWidth(), FFields.OutputHeight(),
                   FFields.Preset().Rule, FFields.AsShown(), FileIdentityOf(FileName)});
  Q_EMIT Status(QStringLiteral("正在自动定位……"));
}

void TPlacementControl::PlaceIfAutomatic() {
  if (FFields.Automatic()) {
    Place();
  }
}

void TPlacementControl::Preload() {
  FPlacer.Preload([this](const QString &Notice) {
    if (!Notice.isEmpty()) {
      Q_EMIT Status(Notice);
    }
  });
}

void TPlacementControl::Done(const TPlaceRequest &Request, const TFrameResult &Result) {
  // The user may have moved on to another photo or size while this ran, or the photo's file
  // may have been written since (a save over it, an undo, another program).
  if (FState.CurIndex() != Request.Index || FState.CurIndex() >= FState.FileList().size() ||
      FState.FileList()[FState.CurIndex()] != Request.FileName ||
      FFields.TypedSize() != QSize(Request.OutWidth, Request.OutHeight) ||
      FFields.AsShown() != Request.AsShown || FileIdentityOf(Request.FileName) != Request.File) {
    return;
  }
  if (Result.Placed) {
    FState.Selector().SetFrameRect(Result.FrameTop, Result.FrameLeft, Request.OutWidth,
                                   Request.OutHeight);
    Q_EMIT Placed(Result.Zoom);
  }
  Q_EMIT Status(StatusText(Result));
}

} // namespace quadrel
