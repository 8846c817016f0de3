// SPDX-License-Identifier: GPL-3.0-or-later
// 底色: the view's photo put on the colour chosen, and the crop cut from that view.
#include "BackgroundChoice.h"
#include "MatteSetup.h"
#include "PhotoView.h"
#include "Unit_main.h"

#include <QComboBox>
#include <QLineEdit>

namespace quadrel {

std::optional<QRgb> TForm_main::ChosenBackground() const {
  return FFields.Background();
}

void TForm_main::ComboBox2Change() {
  if (!TakeBackgroundPick(ComboBox2, FBackgroundIndex, FDialogs.ChooseColour)) {
    return;
  }
  FBackground.Cancel();
  FBackgroundShown.reset();
  if (!FState.HasCurrent()) {
    return;
  }
  // Drawn again as it is; the chosen colour, if any, goes over it when its matte is ready.
  Image1->Undraw();
  StatusBar1->clearMessage();
  ShowPhoto(FState.CurIndex());
}

void TForm_main::UpdateBackground(const TViewDescription &Plan) {
  const std::optional<QRgb> Colour = ChosenBackground();
  const std::optional<QSize> Size = FFields.TypedSize();
  if (!Colour || !Size || Size->isEmpty()) {
    return;
  }
  const TBackgroundRequest Request{Plan.FileName,
                                   Image1->DrawSerial(),
                                   QSize(FState.PhotoWidth(), FState.PhotoHeight()),
                                   *Colour,
                                   Size->width(),
                                   Size->height(),
                                   CurrentPreset().Rule,
                                   FFields.AsShown()};
  if (Request == FBackgroundShown || Request == FBackground.Pending()) {
    return;
  }
  FBackground.Request(Request, Image1->Bitmap());
  ShowNotice(QStringLiteral("正在换底色…"));
}

void TForm_main::BackgroundDone(const TBackgroundRequest &Request,
                                const TBackgroundResult &Result) {
  // The view has moved on (another photo, zoom, turn or colour): the result no longer fits.
  if (Image1->DrawSerial() != Request.DrawSerial || ChosenBackground() != Request.Colour ||
      !FState.HasCurrent() || FState.FileList()[FState.CurIndex()] != Request.FileName) {
    return;
  }
  if (Result.Outcome == TMatteOutcome::Replaced) {
    Image1->ShowReplaced(Result.Composite);
  }
  FBackgroundShown = Request;
  FBackgroundShown->DrawSerial = Image1->DrawSerial();
  ShowNotice(Result.Error.isEmpty() ? MatteOutcomeText(Result.Outcome, Request.Colour)
                                    : Result.Error);
}

} // namespace quadrel
