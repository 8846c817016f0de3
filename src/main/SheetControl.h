// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 排版打印 in the window: the crop a save would write now, laid out in the sheet dialog. The
// dialog is modal to the window, so the crop it holds stays the shown photo's while it is open.

#include "MainFields.h"
#include "SheetDialog.h"
#include "kelTrash.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace quadrel {

class TSaveControl;
class TWorkingState;

class TSheetControl {
public:
  // Hooks.Status writes the window's status line; the dialogs in Hooks may be empty.
  TSheetControl(QWidget *Window, const TMainFields &Fields, const TWorkingState &State,
                TSaveControl &Save, TSheetDialogHooks Hooks);

  void Open(); // Button10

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
