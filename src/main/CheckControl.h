// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 规格检查 in the window: the report of the crop in the frame, in a dialog of its own, and after
// a save with a preset chosen the count of failed items on the status line. The checks run off
// the GUI thread; a report for a photo the user has left is dropped.

#include "CheckController.h"

#include <QImage>
#include <QObject>
#include <memory>

class QWidget;

namespace quadrel {

class TCheckDialog;
class TMainFields;
class TSaveControl;
class TWorkingState;

class TCheckControl : public QObject {
  Q_OBJECT
public:
  // Window hosts the dialog.
  TCheckControl(QWidget *Window, const TMainFields &Fields, const TWorkingState &State,
                std::shared_ptr<TFaceModels> Models);

  // Button11: the shown photo's crop as Save would cut it.
  void CheckShown(TSaveControl &Save);
  // After a save of FileName; Said is what the save put on the status line, if anything. With
  // 自定义 chosen no standard was asked for, and the status line stays as the save left it.
  void Saved(const QString &FileName, const QString &Said, QRect Inside);
  // What the status line shows now: a save's check adds to the save's words while they stand.
  void StatusShown(const QString &Text) { FShown = Text; }

Q_SIGNALS:
  void Status(const QString &Text);

private:
  TCheckRules Rules() const;
  TCheckRequest Shown(bool AfterSave) const;
  void Done(const TCheckRequest &Request, const TCheckReport &Report);

  QWidget *FWindow;
  const TMainFields &FFields;
  const TWorkingState &FState;
  TCheckDialog *FDialog = nullptr; // made on the first check, a child of the window
  QString FSaid;                   // what the last save said, for its check to add to
  QString FShown;
  TCheckController FCheck;
};

} // namespace quadrel
