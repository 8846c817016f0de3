// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 规格检查 in the window: the report of the crop in the frame, in a dialog of its own, and after
// a save with a preset chosen the count of failed items on the status line. The checks run off
// the GUI thread; a report for a photo the user has left is dropped.

#include "CheckController.h"
#include "MainFields.h"
#include "ui_Form_main.h"

#include <QImage>
#include <functional>
#include <memory>

class QWidget;

namespace quadrel {

class TCheckDialog;
class TWorkingState;

class TCheckControl {
public:
  // Window hosts the dialog and receives the reports; Status writes the status line.
  TCheckControl(QWidget *Window, const Ui::Form_main &Ui, const TMainFields &Fields,
                const TWorkingState &State, std::shared_ptr<TFaceModels> Models,
                std::function<void(const QString &)> Status);

  // Button11: Crop is the shown photo's crop as a save would cut it.
  void CheckCrop(const QImage &Crop);
  // After a save of FileName; Said is what the save put on the status line, if anything. With
  // 自定义 chosen no standard was asked for, and the status line stays as the save left it.
  void Saved(const QString &FileName, const QString &Said);

private:
  TCheckRules Rules() const;
  TCheckRequest Shown(bool AfterSave) const;
  void Done(const TCheckRequest &Request, const TCheckReport &Report);

  QWidget *FWindow;
  const Ui::Form_main &FUi;
  const TMainFields &FFields;
  const TWorkingState &FState;
  std::function<void(const QString &)> FStatus;
  TCheckDialog *FDialog = nullptr; // made on the first check, a child of the window
  QString FSaid;                   // what the last save said, for its check to add to
  TCheckController FCheck;
};

} // namespace quadrel
