// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BackgroundControl.h"
#include "BatchLaunch.h"
#include "CheckControl.h"
#include "FolderControl.h"
#include "FrameControl.h"
#include "MainFields.h"
#include "PlacementControl.h"
#include "ReviewControl.h"
#include "SaveControl.h"
#include "SheetControl.h"
#include "SizePresets.h"
#include "StatusLine.h"
#include "Unit1.h"
#include "ViewControl.h"
#include "WorkingState.h"
#include "kelSaveHistory.h"
#include "kelTrash.h"
#include "kelViewCache.h"
#include "kelselectimage1.h"
#include "ui_Form_main.h"

#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QKeyEvent;
class QPrinter;

namespace quadrel {

class TJPEGImage;

// What the window asks of the user through modal dialogs; tests answer in their place.
struct TMainDialogs {
  // The folder chooser: true with Dir set on OK.
  std::function<bool(QString &Dir)> SelectFolder;
  // The save dialog: true with FileName set on OK; FileName comes in as the name chosen last.
  std::function<bool(QString &FileName)> SaveName;
  // The colour chooser of 底色 自定义…: true with Colour set on OK; Colour comes in as the last.
  std::function<bool(QRgb &Colour)> ChooseColour;
  // 排版打印's file dialog and print dialog; empty: the real ones.
  std::function<bool(QString &FileName)> SaveSheetName;
  std::function<bool(QPrinter &Printer)> ChoosePrinter;
};

// The controls are the form's, by the names the handlers are called after.
class TForm_main : public QWidget, public TCameraHost, private Ui::Form_main {
  Q_OBJECT
public:
  // ProgramFolder is where start-up looks for photos; empty means the program's own folder.
  // A StartPath (a folder, or a photo to show in its folder) is opened instead.
  explicit TForm_main(TMainDialogs Dialogs = {}, const QString &ProgramFolder = QString(),
                      QWidget *Parent = nullptr, const QString &StartPath = QString());
  ~TForm_main() override;

  // The working state of the window open now, for the camera window and for tests.
  static const QStringList &FileList();
  static int CurIndex();
  static int LoadedIndex();
  static int PhotoWidth();
  static int PhotoHeight();
  static const Tkelselectbmp &Selector();
  // The view's pixels are not yet those of the current photo and zoom; they follow on the event
  // loop.
  bool ViewBehind() const { return FState.ViewBehind; }
  // For tests: the views drawn ahead.
  const TViewCache &ViewCache() const { return FCache; }

  void ShowPhoto(int Index) override;
  // A folder is listed as the folder chooser lists it; a photo's folder is, and the photo shown.
  void OpenPath(const QString &Path);
  void ShowPhotoFrame(int Index, TSelectFrame Frame, bool WithFrame);

  // TCameraHost
  QString PhotoFolder() const override;
  QString ProgramFolder() const override { return FProgramFolder; }
  int AppendPhoto(const QString &FileName) override;
  void SetCurIndex(int Index) override;
  TIdPhotoOrder IdPhotoOrder() const override;
  void PhotoFiled(int Index) override;
  void CameraStatus(const QString &Text) override { ShowStatus(Text); }
  std::shared_ptr<TFaceModels> FaceModels() const override { return FPlacer.Models(); }

public Q_SLOTS:
  // The handlers, as the controls' signals reach them; each is where its exceptions end.
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Button11Click();
  void ComboBox1Change();
  void ComboBox2Change();
  // White, blue and red of 底色 follow the preset's own shades.
  void PresetShadesChanged();
  void CheckBox2Click();
  void Edit2Change();
  void TrackBar1Change();
  void sDecimalSpinEdit1Change();
  void Image1MouseDown(TShiftState Shift, int X, int Y);
  void Image1MouseMove(TShiftState Shift, int X, int Y);

protected:
  void closeEvent(QCloseEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

private:
  // The form, and what of the layout it cannot hold (MainLayout.cpp).
  void BuildControls();
  void ConnectHandlers();
  // The keys of the window (MainKeys), as the buttons they stand for.
  void ConnectKeys();
  void FormCreate();
  void FormClose();
  // Lists the folder in the folder box and shows Wanted, or its first photo if it has one.
  void ScanFolder(const QString &Wanted = QString());
  // A handler's body: the user acted, and what it throws is shown in an error box.
  template <class F> void Handle(F &&Body);
  // The one-line notice at the bottom, for what must not stop the user with a box: the answer
  // to what the user just did, held a while against notices from the background.
  void ShowStatus(const QString &Text);
  void ShowNotice(const QString &Text);
  // Every event the user makes starts here: what the status line held may give way.
  void UserActed();
  void ZoomBy(int Steps);
  // A step of one photo either way, from < or >.
  void StepTo(int Step);
  // Scrolls the photo so that the whole frame is in sight.
  void RevealFrame();
  static int CustomPresetIndex();
  const TSizePreset &CurrentPreset() const;
  // 逐张检查: the photos a batch flagged become the list, stepped through as a folder is, each
  // shown as the batch placed it.
  void Review(TBatchReview Batch);
  void ShowReviewed();
  // Leaving 逐张检查 gives the window its fields back; Esc also shows the folder again.
  void EndReview();
  void LeaveReview();
  // What the controllers announce, routed to the form.
  void ConnectControllers();
  // A placement found: the zoom is the track bar's, and the photo is drawn with its frame.
  void ShowPlacement(int Zoom);

  TMainDialogs FDialogs;
  QString FStartPath;
  QString FProgramFolder;
  // The form is built first, so that the controllers below are handed its widgets.
  const bool FFormBuilt = (BuildControls(), true);
  TMainFields FFields{{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, ComboBox1, ComboBox2, CheckBox1,
                       CheckBox2, TrackBar1}};
  std::unique_ptr<TStatusLine> FStatusLine;
  TWorkingState FState;
  TReviewControl FReview{{Edit2, Edit3, Edit4, Edit5, Edit6, ComboBox1, ComboBox2, CheckBox2},
                         FState};
  TPlacementControl FPlacer;
  TBackgroundControl FBackground;
  int FBackgroundIndex = 0; // the 底色 entry chosen before, for a colour chooser cancelled
  bool FApplyingPreset = false;
  TViewCache FCache;
  TViewControl FView;
  TFrameControl FFrame;
  TFolderControl FFolder;
  TSaveControl FSave;
  TCheckControl FCheck;
  TSheetControl FSheet;
};

} // namespace quadrel
