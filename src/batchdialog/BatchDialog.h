// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BackgroundChoice.h"
#include "BatchProgress.h"
#include "BatchReport.h"
#include "BatchReview.h"
#include "BatchSettings.h"
#include "FaceDetector.h"
#include "kelWorkQueue.h"
#include "ui_BatchDialog.h"

#include <QDialog>
#include <QSize>
#include <QStringList>
#include <memory>
#include <optional>

class QLineEdit;

namespace quadrel {

class TBatchRun;

// What else the window hands on to the dialog.
struct TBatchDialogOptions {
  QSize CustomSize;                    // the window's size for 自定义; empty: the preset's own
  bool AsShown = false;                // 按拍摄方向显示
  std::shared_ptr<TFaceModels> Models; // shared with the window; empty: loaded by the first run
  std::optional<QRgb> Background;      // the window's 底色
  TColourChooser ChooseColour;         // for 底色 自定义…; empty: Qt's colour dialog
};

// 批量处理: the settings of a batch run, its progress while it runs (count, current photo, time
// left, cancel) and its summary at the end. "逐张检查" accepts the dialog, so that the caller
// can open FlaggedPhotos() one by one.
class TBatchDialog : public QDialog, private Ui::BatchDialog {
  Q_OBJECT
public:
  // Folder, PresetIndex (into SizePresets()) and Quality start the settings as the window has
  // them.
  TBatchDialog(const QString &Folder, int PresetIndex, int Quality, QWidget *Parent = nullptr,
               const TBatchDialogOptions &Options = {});
  ~TBatchDialog() override;

  // The settings as the fields hold them now.
  TBatchSettings Settings() const;
  bool IsRunning() const { return FRun != nullptr; }
  // Of the last run that ended.
  const std::optional<TBatchReport> &Report() const { return FReport; }
  QStringList FlaggedPhotos() const;
  // The flagged photos of the last run that ended, under the settings it ran with.
  TBatchReview Review() const;

  // The buttons' handlers.
  void StartClick();
  void CancelClick();
  void ReviewClick();

protected:
  // Esc and the close button stop a run first; the dialog stays to show what was done.
  void reject() override;

private:
  void BuildControls(const QString &Folder, int PresetIndex, int Quality, bool AsShown,
                     std::optional<QRgb> Background);
  void PresetChanged();
  // The size boxes follow the unit, keeping the size they show.
  void UnitChanged();
  bool InMillimetres() const;
  void OverwriteChanged();
  void ChooseFolder(QLineEdit *Edit);
  void SetRunning(bool Running);
  void ShowProgress(const TBatchProgress &Progress);
  // The run ended, with its report unless it could not start.
  void RunEnded(std::optional<TBatchReport> Report);
  void Finished(TBatchReport Report);
  void FitSummary();

  std::shared_ptr<TFaceModels> FModels;
  QSize FCustomSize;
  TColourChooser FChooseColour;
  int FBackgroundIndex = 0; // the 底色 entry before, for a colour chooser cancelled
  std::shared_ptr<TBatchRun> FRun;
  std::optional<TBatchReport> FReport;
  TBatchSettings FRanWith; // the settings of the run FReport is of

  // Declared last: it goes first and waits for a run still going, which posts to this dialog.
  TWorkQueue FQueue{1};
};

} // namespace quadrel
