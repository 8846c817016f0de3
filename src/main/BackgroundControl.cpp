// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundControl.h"

#include "MainFields.h"
#include "MatteSetup.h"
#include "PhotoView.h"
#include "ViewControl.h"
#include "WorkingState.h"
#include "kelwindows.h"

namespace quadrel {

TBackgroundControl::TBackgroundControl(const TMainFields &Fields, const TWorkingState &State,
                                       TPhotoView &Image, TViewControl &View,
                                       std::shared_ptr<TFaceModels> Models)
    : FFields(Fields), FState(State), FImage(Image), FView(View),
      FSwap(this, std::move(Models),
            [this](const TBackgroundRequest &Request, const TBackgroundResult &Result) {
              RunHandler([&] { Done(Request, Result); });
            }) {}

void TBackgroundControl::ColourChanged() {
  FSwap.Cancel();
  FShown.reset();
  if (!FState.HasCurrent()) {
    return;
  }
  FImage.Undraw();
  Q_EMIT StatusCleared();
  FView.ShowPhoto(FState.CurIndex());
}

void TBackgroundControl::Drawn(const TViewDescription &Plan) {
  const std::optional<QRgb> Colour = FFields.Background();
  const std::optional<QSize> Size = FFields.TypedSize();
  if (!Colour || !Size || Size->isEmpty()) {
    return;
  }
  const TBackgroundRequest Request{Plan.FileName,
                                   FImage.DrawSerial(),
                                   QSize(FState.PhotoWidth(), FState.PhotoHeight()),
                                   *Colour,
                                   Size->width(),
                                   Size->height(),
                                   FFields.Preset().Rule,
                                   FFields.AsShown()};
  if (Request == FShown || Request == FSwap.Pending()) {
    return;
  }
  // Never a view already on a colour: its backdrop is the colour, not the photo's.
  FSwap.Request(Request, FImage.OwnPixels());
  Q_EMIT Status(QStringLiteral("正在换底色…"));
}

void TBackgroundControl::Done(const TBackgroundRequest &Request, const TBackgroundResult &Result) {
  // The view has moved on (another photo, zoom, turn or colour): the result no longer fits.
  if (FImage.DrawSerial() != Request.DrawSerial || FFields.Background() != Request.Colour ||
      !FState.HasCurrent() || FState.FileList()[FState.CurIndex()] != Request.FileName) {
    return;
  }
  if (Result.Outcome == TMatteOutcome::Replaced) {
    FImage.ShowReplaced(Result.Composite);
  } else {
    FImage.ShowOwn();
  }
  FShown = Request;
  FShown->DrawSerial = FImage.DrawSerial();
  Q_EMIT Status(Result.Error.isEmpty() ? MatteOutcomeText(Result.Outcome, Request.Colour)
                                       : Result.Error);
}

} // namespace quadrel
