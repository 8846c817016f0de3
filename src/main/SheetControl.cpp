// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetControl.h"

#include "MainFields.h"
#include "SaveControl.h"
#include "WorkingState.h"
#include "kelerror.h"

#include <QFileInfo>

namespace quadrel {

TSheetControl::TSheetControl(QWidget *Window, const TMainFields &Fields, const TWorkingState &State,
                             TSaveControl &Save, TSheetDialogHooks Hooks)
    : FWindow(Window), FFields(Fields), FState(State), FSave(Save), FHooks(std::move(Hooks)) {
  // A sheet written over a photo of the list is shown as a save's crop would be.
  FHooks.Written = [this](const QString &FileName, const TReplaceReport &Report) {
    FSave.Rewritten(FileName, Report.FileName);
  };
  FHooks.Trash = &FTrash;
  FHooks.Status = [this](const QString &Text) { Q_EMIT Status(Text); };
}

void TSheetControl::Open() {
  if (!FState.HasCurrent()) {
    Q_EMIT Status(QStringLiteral("没有照片，不能排版"));
    return;
  }
  TSheetSource Source;
  Source.Crop = FSave.CropToSave();
  Source.CropDpi = FFields.Preset().Dpi;
  Source.Quality = FFields.Quality();
  const QFileInfo Photo(FState.FileList()[FState.CurIndex()]);
  const QString Offered = SheetFolderIn(Photo.absolutePath()) + u'/' + Photo.completeBaseName() +
                          QStringLiteral("-排版.jpg");
  if (FDialog) {
    FDialog->close();
  }
  FDialog = new TSheetDialog(FWindow, std::move(Source), Offered, FHooks);
  FDialog->setAttribute(Qt::WA_DeleteOnClose);
  FDialog->setWindowModality(Qt::WindowModal);
  FDialog->show();
}

} // namespace quadrel
