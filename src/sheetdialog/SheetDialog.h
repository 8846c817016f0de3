// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 排版打印: copies of the window's crop on photo paper, with a preview that follows every
// choice, written as a JPEG (保存排版图) or printed at the paper's true size (打印…).

#include "SheetOutput.h"
#include "SheetPreview.h"
#include "ui_SheetDialog.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>

class QPrinter;

namespace quadrel {

class TTrash;

// What the dialog asks of the user and tells; tests answer in its place. Empty dialogs are
// the real ones.
struct TSheetDialogHooks {
  // The file dialog: true with FileName set on OK; FileName comes in as the name offered.
  std::function<bool(QString &FileName)> SaveName;
  // The print dialog: true to print with Printer as it leaves it.
  std::function<bool(QPrinter &Printer)> ChoosePrinter;
  std::function<void(const QString &Text)> Status;
  // After the sheet was written to FileName.
  std::function<void(const QString &FileName, const TReplaceReport &Report)> Written;
  const TTrash *Trash = nullptr; // keeps a file the sheet replaces
  // Before a job that does not print as the preview shows (another paper, the printer's
  // margins): true to print all the same.
  std::function<bool(const QString &Text)> ConfirmPrint;
};

class TSheetDialog : public QDialog, private Ui::SheetDialog {
public:
  // DefaultName is the file 保存排版图 offers first.
  TSheetDialog(QWidget *Parent, TSheetSource Source, QString DefaultName, TSheetDialogHooks Hooks);

  TSheetRequest Request() const;
  const TSheetLayout &Layout() const { return FLayout; }
  // The preview drawn for the choices of the moment; until then, the one before.
  const QImage &Preview() const { return FPreview; }
  bool PreviewBehind() const { return FPreviewBehind; }

private:
  void FillChoices();
  void PaperChosen();
  void Update();
  void PreviewDone(const TSheetPicture &Picture);
  void SaveSheet();
  void PrintSheet();
  // Status gets what Job returned, or Failed and the reason.
  void Report(const QString &Failed, const std::function<QString()> &Job);

  TSheetSource FSource;
  QString FLastName;
  TSheetDialogHooks FHooks;
  TSheetLayout FLayout;
  QImage FPreview;
  bool FPreviewBehind = false;
  TSheetPreview FPreviewer;
};

} // namespace quadrel
