// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 排版打印 in the window: the crop a save would write now, laid out in the sheet dialog. The
// dialog is modal to the window, so the crop it holds stays the shown photo's while it is open.

#include "MainFields.h"
#include "SheetDialog.h"
#include "kelTrash.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace quadrel {

class TSaveControl;
class TWorkingState;

class TSheetControl : public QObject {
  Q_OBJECT
public:
  // The dialogs in Hooks may be empty; what the sheet dialog tells the status line comes as
  // Status.
  TSheetControl(QWidget *Window, const TMainFields &Fields, const TWorkingState &State,
                TSaveControl &Save, TSheetDialogHooks Hooks);

  void Open(); // Button10

Q_SIGNALS:
  void Status(const QString &Text);

private:
  QWidget *FWindow;
  const TMainFields &FFields;
  const TWorkingState &FState;
  TSaveControl &FSave;
  TSheetDialogHooks FHooks;
  TTrash FTrash = TTrash::ForUser();
  QPointer<TSheetDialog> FDialog; // deletes itself on close
};

} // namespace quadrel
