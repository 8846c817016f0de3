// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlacementControl.h"

#include "MainFields.h"
#include "StatusText.h"
#include "WorkingState.h"
#include "kelerror.h"
#include "kelwindows.h"

namespace quadrel {

TPlacementControl::TPlacementControl(QObject *Context, const Ui::Form_main &Ui,
                                     const TMainFields &Fields, TWorkingState &State,
                                     std::function<void()> ShowPhoto,
                                     std::function<void(const QString &)> Status)
    : FUi(Ui), FFields(Fields), FState(State), FShowPhoto(std::move(ShowPhoto)),
      FStatus(std::move(Status)),
      FPlacer(Context, [this](const TPlaceRequest &Request, const TFrameResult &Result) {
        RunHandler([&] { Done(Request, Result); });
      }) {}

void TPlacementControl::Place() {
  if (!FState.HasCurrent()) {
    FStatus(QStringLiteral("没有照片，不能自动定位"));
    return;
  }
  FPlacer.Request({FState.FileList()[FState.CurIndex()], FState.CurIndex(), FFields.OutputWidth(),
                   FFields.OutputHeight(), FFields.Preset().Rule, FFields.AsShown()});
  FStatus(QStringLiteral("正在自动定位……"));
}

void TPlacementControl::PlaceIfAutomatic() {
  if (FFields.Automatic()) {
    Place();
  }
}

void TPlacementControl::Preload() {
  FPlacer.Preload([this](const QString &Notice) {
    if (!Notice.isEmpty()) {
      FStatus(Notice);
    }
  });
}

void TPlacementControl::Done(const TPlaceRequest &Request, const TFrameResult &Result) {
  // The user may have moved on to another photo or size while this ran.
  if (FState.CurIndex() != Request.Index || FState.CurIndex() >= FState.FileList().size() ||
      FState.FileList()[FState.CurIndex()] != Request.FileName ||
      FFields.TypedSize() != QSize(Request.OutWidth, Request.OutHeight) ||
      FFields.AsShown() != Request.AsShown) {
    return;
  }
  if (Result.Placed) {
    FUi.TrackBar1->setValue(Result.Zoom);
    FState.Selector().SetFrameRect(Result.FrameTop, Result.FrameLeft, Request.OutWidth,
                                   Request.OutHeight);
    FShowPhoto();
  }
  FStatus(StatusText(Result));
}

} // namespace quadrel
