// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchLaunch.h"

#include "BackgroundChoice.h"
#include "BatchDialog.h"
#include "kelerror.h"

namespace quadrel {

std::optional<QStringList> TBatchLaunch::Run(std::shared_ptr<TFaceModels> Models) const {
  TBatchDialogOptions Options;
  bool WidthOk = false;
  bool HeightOk = false;
  const int Width = FUi.Edit2->text().toInt(&WidthOk);
  const int Height = FUi.Edit3->text().toInt(&HeightOk);
  if (WidthOk && HeightOk) {
    Options.CustomSize = QSize(Width, Height);
  }
  Options.AsShown = FUi.CheckBox2->isChecked();
  Options.Models = std::move(Models);
  Options.Background = BackgroundOf(FUi.ComboBox2);
  TBatchDialog Dialog(FUi.Edit1->text(), FUi.ComboBox1->currentIndex(), StrToInt(FUi.Edit4->text()),
                      FOwner, Options);
  if (Dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return Dialog.FlaggedPhotos();
}

} // namespace quadrel
