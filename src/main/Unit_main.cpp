// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit_main.h"

#include "BackgroundChoice.h"
#include "BatchLaunch.h"
#include "DecimalSpinEdit.h"
#include "DropChoice.h"
#include "HyperLabel.h"
#include "MainFields.h"
#include "MainKeys.h"
#include "PhotoView.h"
#include "SaveControl.h"
#include "SizePresets.h"
#include "kelFile.h"
#include "kelerror.h"
#include "kelimage.h"
#include "kelwindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <cmath>
#include <utility>

namespace quadrel {
namespace {

// The working state of the main window open now, for the static accessors; there is one such
// window per program.
const TWorkingState *OpenState = nullptr;

const TWorkingState &StateOfOpenWindow() {
  static const TWorkingState None;
  return OpenState != nullptr ? *OpenState : None;
}

// Empty means the program's own folder; either way it ends in a slash.
QString FolderOfProgram(const QString &ProgramFolder) {
  QString Folder =
      ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : ProgramFolder;
  if (!Folder.endsWith(u'/')) {
    Folder += u'/';
  }
  return Folder;
}

bool RunFolderChooser(QString &Dir) {
  return SelectDir(false, Dir);
}

// The save-picture dialog: only its filter is set, it asks nothing about overwriting, and it
// opens on the name chosen last.
bool RunSaveDialog(QWidget *Owner, QString &FileName) {
  return SelectJpegName(Owner, QString(), QStringLiteral("SavePictureDialog1"), false, FileName);
}

bool RunColourDialog(QWidget *Owner, QRgb &Colour) {
  const QColor Chosen = QColorDialog::getColor(QColor(Colour), Owner, QStringLiteral("底色"));
  if (!Chosen.isValid()) {
    return false;
  }
  Colour = Chosen.rgb();
  return true;
}

// The real dialogs, owned by Owner, where the caller gave none.
TMainDialogs WithRealDialogs(TMainDialogs Dialogs, QWidget *Owner) {
  if (!Dialogs.SelectFolder) {
    Dialogs.SelectFolder = RunFolderChooser;
  }
  if (!Dialogs.SaveName) {
    Dialogs.SaveName = [Owner](QString &FileName) { return RunSaveDialog(Owner, FileName); };
  }
  if (!Dialogs.ChooseColour) {
    Dialogs.ChooseColour = [Owner](QRgb &Colour) { return RunColourDialog(Owner, Colour); };
  }
  return Dialogs;
}

} // namespace

TForm_main::TForm_main(TMainDialogs Dialogs, const QString &ProgramFolder, QWidget *Parent,
                       const QString &StartPath)
    : QWidget(Parent), FDialogs(WithRealDialogs(std::move(Dialogs), this)), FStartPath(StartPath),
      FProgramFolder(FolderOfProgram(ProgramFolder)), FState([this] {
        // A draw that finishes from now on has nobody waiting for it.
        FCache.SetFinishedNotice(nullptr);
        FCache.DropAll();
        FPlacer.Cancel();
        FBackground.Cancel();
      }),
      FPlacer(FFields, FState), FBackground(FFields, FState, *Image1, FView, FPlacer.Models()),
      FView(FFields, *Image1, FState, FCache), FFrame(FState, FView),
      FFolder(FState, FCache, FView),
      FSave(FFields, *Image1, FView, FState, FCache, FDialogs.SaveName),
      FCheck(this, FFields, FState, FPlacer.Models()),
      FSheet(this, FFields, FState, FSave,
             {FDialogs.SaveSheetName, FDialogs.ChoosePrinter, {}, {}, nullptr, {}}) {
  OpenState = &FState;
  auto *Label14 = new QLabel(StatusBar1);
  Label14->setObjectName(QStringLiteral("Label14"));
  FStatusLine = std::make_unique<TStatusLine>(StatusBar1, Label14);
  FState.SetMoved([this] {
    if (FStatusLine) {
      const int Index = FState.CurIndex();
      FStatusLine->ShowPosition(Index, static_cast<int>(FState.FileList().size()),
                                FState.HasCurrent() ? FState.FileList()[Index] : QString());
    }
  });
  ConnectControllers();
  ConnectHandlers();
  RunHandler([this] { FormCreate(); });
}

TForm_main::~TForm_main() {
  FormClose();
  FState.SetMoved({});
  if (OpenState == &FState) {
    OpenState = nullptr;
  }
}

const QStringList &TForm_main::FileList() {
  return StateOfOpenWindow().FileList();
}
int TForm_main::CurIndex() {
  return StateOfOpenWindow().CurIndex();
}
int TForm_main::LoadedIndex() {
  return StateOfOpenWindow().LoadedIndex();
}
int TForm_main::PhotoWidth() {
  return StateOfOpenWindow().PhotoWidth();
}
int TForm_main::PhotoHeight() {
  return StateOfOpenWindow().PhotoHeight();
}
const Tkelselectbmp &TForm_main::Selector() {
  return StateOfOpenWindow().Selector();
}

void TForm_main::ConnectControllers() {
  connect(&FView, &TViewControl::Status, this, &TForm_main::ShowNotice);
  connect(&FView, &TViewControl::Drawn, &FBackground, &TBackgroundControl::Drawn);
  connect(&FSave, &TSaveControl::Status, this, &TForm_main::ShowStatus);
  connect(&FSave, &TSaveControl::Saved, &FCheck, &TCheckControl::Saved);
  // A placement asked for before the save would move the frame of what was just saved.
  connect(&FSave, &TSaveControl::Saved, &FPlacer, &TPlacementControl::Cancel);
  connect(&FSave, &TSaveControl::UndoAvailable, Button8, &QPushButton::setEnabled);
  connect(&FPlacer, &TPlacementControl::Status, this, &TForm_main::ShowStatus);
  connect(&FPlacer, &TPlacementControl::Placed, this, &TForm_main::ShowPlacement);
  connect(&FBackground, &TBackgroundControl::Status, this, &TForm_main::ShowNotice);
  connect(&FBackground, &TBackgroundControl::StatusCleared, StatusBar1, &QStatusBar::clearMessage);
  connect(&FCheck, &TCheckControl::Status, this, &TForm_main::ShowStatus);
  connect(StatusBar1, &QStatusBar::messageChanged, &FCheck, &TCheckControl::StatusShown);
  connect(&FSheet, &TSheetControl::Status, this, &TForm_main::ShowStatus);
  connect(&FFrame, &TFrameControl::CursorWanted, Image1, &QWidget::setCursor);
  connect(&FFolder, &TFolderControl::Status, this, &TForm_main::ShowStatus);
  connect(&FFolder, &TFolderControl::StatusCleared, StatusBar1, &QStatusBar::clearMessage);
  connect(&FReview, &TReviewControl::BackgroundSet, this, [this] {
    FBackgroundIndex = ComboBox2->currentIndex();
    FBackground.ColourChanged();
  });
}

void TForm_main::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this, &TForm_main::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm_main::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm_main::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm_main::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm_main::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm_main::Button6Click);
  connect(Button8, &QPushButton::clicked, this, &TForm_main::Button8Click);
  connect(Button7, &QPushButton::clicked, this, &TForm_main::Button7Click);
  connect(Button9, &QPushButton::clicked, this, &TForm_main::Button9Click);
  connect(Button10, &QPushButton::clicked, this, &TForm_main::Button10Click);
  connect(Button11, &QPushButton::clicked, this, &TForm_main::Button11Click);
  connect(ComboBox1, &QComboBox::activated, this, &TForm_main::ComboBox1Change);
  connect(ComboBox2, &QComboBox::activated, this, &TForm_main::ComboBox2Change);
  connect(CheckBox2, &QCheckBox::toggled, this, &TForm_main::CheckBox2Click);
  connect(Edit2, &QLineEdit::textChanged, this, &TForm_main::Edit2Change);
  connect(Edit3, &QLineEdit::textChanged, this, &TForm_main::Edit2Change);
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm_main::TrackBar1Change);
  connect(sDecimalSpinEdit1, &TDecimalSpinEdit::Changed, this,
          &TForm_main::sDecimalSpinEdit1Change);
  for (const THyperLabel *Link : {HyperLabel1, HyperLabel2}) {
    connect(Link, &THyperLabel::OpenFailed, this, [this](const QUrl &Url) {
      ShowStatus(QStringLiteral("无法打开 %1")
                     .arg(Url.isLocalFile() ? Url.toLocalFile() : Url.toDisplayString()));
    });
  }
  ConnectKeys();
  Image1->SetWheelZoom([this](int Steps) { RunHandler([&] { ZoomBy(Steps); }); });
  Image1->SetMouseHandlers(std::bind_front(&TForm_main::Image1MouseDown, this),
                           std::bind_front(&TForm_main::Image1MouseMove, this));
}

void TForm_main::ConnectKeys() {
  TKeyActions Actions;
  Actions.Previous = [this] { Button4Click(); };
  Actions.Next = [this] { Button5Click(); };
  Actions.Save = [this] { Button2Click(); };
  Actions.SaveAs = [this] { Button3Click(); };
  Actions.Open = [this] { Button1Click(); };
  // The button is disabled when there is nothing to take back; the key follows it.
  Actions.Undo = [this] {
    if (Button8->isEnabled()) {
      Button8Click();
    }
  };
  Actions.Place = [this] { Button7Click(); };
  Actions.Leave = [this] { LeaveReview(); };
  Actions.Zoom = [this](int Steps) { ZoomBy(Steps); };
  Actions.MoveFrame = [this](int Dx, int Dy) {
    FFrame.MoveBy(Dx, Dy);
    RevealFrame();
  };
  Actions.ToPreset = [this] { ComboBox1->setFocus(Qt::ShortcutFocusReason); };
  Actions.ToBackground = [this] { ComboBox2->setFocus(Qt::ShortcutFocusReason); };
  for (std::function<void()> *Action :
       {&Actions.Previous, &Actions.Next, &Actions.Save, &Actions.SaveAs, &Actions.Open,
        &Actions.Undo, &Actions.Place, &Actions.Leave}) {
    *Action = [this, Key = std::move(*Action)] {
      UserActed();
      Key();
    };
  }
  Actions.Zoom = [this, Zoom = std::move(Actions.Zoom)](int Steps) {
    UserActed();
    Zoom(Steps);
  };
  Actions.MoveFrame = [this, Move = std::move(Actions.MoveFrame)](int Dx, int Dy) {
    UserActed();
    Move(Dx, Dy);
  };
  new TMainKeys(this, Image1, Edit1, {Edit1, Edit2, Edit3, Edit4, sDecimalSpinEdit1->Editor()},
                std::move(Actions));
}

void TForm_main::ZoomBy(int Steps) {
  // Through the track bar, so that the number field follows as it does for the slider.
  TrackBar1->setValue(TrackBar1->value() + Steps);
}

void TForm_main::RevealFrame() {
  TSelectFrame F{};
  FState.Selector().GetFrame(F);
  const qreal Ratio = Image1->devicePixelRatioF();
  const auto At = [Ratio](int Pixel) { return static_cast<int>(std::floor(Pixel / Ratio)); };
  // The far corner first, so that a frame larger than the view keeps its top left in sight.
  ScrollBox1->ensureVisible(At(F.Points[4].x), At(F.Points[4].y), 2, 2);
  ScrollBox1->ensureVisible(At(F.Left), At(F.Top), 2, 2);
}

void TForm_main::FormCreate() {
  Image1->SetFrameDrawer(&FState.Selector());
  FState.Selector().SetFrameRect(0, 0, FFields.Width(), FFields.Height());
  if (!FStartPath.isEmpty()) {
    OpenPath(FStartPath);
    return;
  }
  Edit1->setText(FProgramFolder);
  ScanFolder();
}

void TForm_main::OpenPath(const QString &Path) {
  const QFileInfo Info(Path);
  if (!Info.exists()) {
    throw CannotOpenFile(Path);
  }
  EndReview();
  Edit1->setText(Info.isDir() ? Info.absoluteFilePath() : Info.absolutePath());
  ScanFolder(Info.isDir() ? QString() : Info.absoluteFilePath());
  FPlacer.PlaceIfAutomatic();
}

void TForm_main::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  FPlacer.Preload();
}

void TForm_main::dragEnterEvent(QDragEnterEvent *Event) {
  const TDropChoice Choice = ChooseDrop(Event->mimeData());
  if (Choice.Path.isEmpty()) {
    // The drop is refused here already, so the reason is told while the drag is over the window.
    ShowStatus(Choice.Refusal);
    return;
  }
  Event->acceptProposedAction();
}

void TForm_main::dropEvent(QDropEvent *Event) {
  const TDropChoice Choice = ChooseDrop(Event->mimeData());
  if (Choice.Path.isEmpty()) {
    ShowStatus(Choice.Refusal);
    return;
  }
  Event->acceptProposedAction();
  UserActed();
  RunHandler([&] { OpenPath(Choice.Path); });
}

void TForm_main::ScanFolder(const QString &Wanted) {
  FFolder.Scan(Edit1->text(), Wanted);
}

void TForm_main::FormClose() {
  FState.Closed();
  Image1->SetFrameDrawer(nullptr);
}

void TForm_main::closeEvent(QCloseEvent *Event) {
  FormClose();
  Event->accept();
}

QString TForm_main::PhotoFolder() const {
  return Edit1->text();
}

int TForm_main::AppendPhoto(const QString &FileName) {
  return FState.Append(FileName);
}

void TForm_main::SetCurIndex(int Index) {
  FState.SetCurIndex(Index);
}

void TForm_main::ShowPhoto(int Index) {
  FView.ShowPhoto(Index);
}

void TForm_main::ShowPhotoFrame(int Index, TSelectFrame Frame, bool WithFrame) {
  FView.ShowPhotoFrame(Index, Frame, WithFrame);
}

void TForm_main::ShowStatus(const QString &Text) {
  FStatusLine->Said(Text);
}

void TForm_main::ShowNotice(const QString &Text) {
  FStatusLine->Notice(Text);
}

template <class F> void TForm_main::Handle(F &&Body) {
  UserActed();
  RunHandler(std::forward<F>(Body));
}

void TForm_main::UserActed() {
  FStatusLine->Acted();
}

void TForm_main::Button1Click() {
  Handle([&] {
    QString Dir;
    if (!FDialogs.SelectFolder(Dir)) {
      return;
    }
    EndReview();
    Edit1->setText(Dir);
    ScanFolder();
    FPlacer.PlaceIfAutomatic();
  });
}

void TForm_main::Button4Click() {
  Handle([&] {
    if (FState.IsEmpty()) {
      return;
    }
    StepTo(-1);
  });
}

void TForm_main::Button5Click() {
  Handle([&] {
    if (FState.IsEmpty()) {
      return;
    }
    StepTo(1);
  });
}

void TForm_main::StepTo(int Step) {
  FView.StepTo(Step);
  if (FReview.Active()) {
    ShowReviewed();
  } else {
    FPlacer.PlaceIfAutomatic();
  }
}

void TForm_main::Button6Click() {
  Handle([&] {
    // A new photo joins the folder's list, not the batch's.
    LeaveReview();
    // The camera window frees itself when it closes, so it is not touched after exec(). Each
    // photo it files comes back through PhotoFiled.
    auto *Form1 = new TForm1(this, *this);
    Form1->FVideo->Open();
    Form1->exec();
  });
}

void TForm_main::PhotoFiled(int Index) {
  (void)Index;
  // A size from the list: the new photo is shown placed for it at once.
  if (!FFields.IsCustomPreset()) {
    FPlacer.Place();
  } else {
    FPlacer.PlaceIfAutomatic();
  }
}

TIdPhotoOrder TForm_main::IdPhotoOrder() const {
  TIdPhotoOrder Order;
  const TSizePreset &Preset = FFields.Preset();
  Order.PresetChosen = !FFields.IsCustomPreset();
  const std::optional<QSize> Size = FFields.TypedSize();
  const bool Usable = Size && Size->width() >= 1 && Size->height() >= 1 &&
                      Size->width() <= MaxSide && Size->height() <= MaxSide;
  Order.Target.Width = Usable ? Size->width() : Preset.Width;
  Order.Target.Height = Usable ? Size->height() : Preset.Height;
  Order.Target.Rule = Preset.Rule;
  Order.Dpi = Preset.Dpi;
  try {
    Order.Quality = FFields.Quality();
  } catch (const EKelError &) {
    // A quality field that is no number: the camera's own photos' quality.
  }
  Order.Background = FFields.Background();
  return Order;
}

int TForm_main::CustomPresetIndex() {
  return static_cast<int>(SizePresets().size()) - 1;
}

const TSizePreset &TForm_main::CurrentPreset() const {
  return FFields.Preset();
}

void TForm_main::ComboBox1Change() {
  Handle([&] {
    if (ComboBox1->currentIndex() == CustomPresetIndex()) {
      return;
    }
    const TSizePreset &Preset = CurrentPreset();
    // Through the fields' own change path, so the frame and every rule of theirs follow.
    FApplyingPreset = true;
    const auto Done = qScopeGuard([this] { FApplyingPreset = false; });
    Edit2->setText(QString::number(Preset.Width));
    Edit3->setText(QString::number(Preset.Height));
    // The office's file-size window, if it names one; the fields stay the user's to change.
    Edit5->setText(Preset.MinKb > 0 ? QString::number(Preset.MinKb) : QString());
    Edit6->setText(Preset.MaxKb > 0 ? QString::number(Preset.MaxKb) : QString());
    PresetShadesChanged();
  });
}

void TForm_main::PresetShadesChanged() {
  // 保持原样 stays as it is; a colour chosen takes the preset's own shade of it.
  if (TakePresetShades(ComboBox2, CurrentPreset())) {
    FBackground.ColourChanged();
  }
}

void TForm_main::ComboBox2Change() {
  Handle([&] {
    if (TakeBackgroundPick(ComboBox2, FBackgroundIndex, FDialogs.ChooseColour)) {
      FBackground.ColourChanged();
    }
  });
}

void TForm_main::CheckBox2Click() {
  Handle([&] { FView.TurnChanged(); });
}

void TForm_main::Button9Click() {
  Handle([&] {
    EndReview();
    TBatchLaunch Launch;
    Launch.Options.CustomSize = FFields.TypedSize().value_or(QSize());
    Launch.Options.AsShown = FFields.AsShown();
    Launch.Options.Models = FPlacer.Models();
    Launch.Options.Background = FFields.Background();
    Launch.Folder = FFields.Folder();
    Launch.PresetIndex = FFields.PresetIndex();
    Launch.Quality = FFields.Quality();
    if (std::optional<TBatchReview> Flagged = RunBatchDialog(this, Launch)) {
      Review(std::move(*Flagged));
    }
  });
}

void TForm_main::Review(TBatchReview Batch) {
  const qsizetype Count = static_cast<qsizetype>(Batch.Photos.size());
  FPlacer.Cancel();
  if (!FReview.Begin(std::move(Batch))) {
    return;
  }
  FCache.DropAll();
  ShowReviewed();
  FView.PrefetchNeighbours();
  const TReviewPhoto *Shown = FReview.Current();
  ShowStatus(
      QStringLiteral("逐张检查批量处理标出的 %1 张照片：用“<”“>”翻看，裁好后保存，Esc 结束")
          .arg(Count) +
      (Shown && !Shown->Reason.isEmpty() ? QStringLiteral("。") + Shown->Reason : QString()));
}

void TForm_main::ShowReviewed() {
  const TReviewPhoto *Photo = FReview.Current();
  if (!Photo || !Photo->Placement.Placed) {
    ShowPhoto(FState.CurIndex());
  } else {
    FState.Selector().SetFrameRect(Photo->Placement.FrameTop, Photo->Placement.FrameLeft,
                                   FFields.OutputWidth(), FFields.OutputHeight());
    ShowPlacement(Photo->Placement.Zoom);
  }
  if (Photo && !Photo->Reason.isEmpty()) {
    ShowStatus(QFileInfo(Photo->FileName).fileName() + QStringLiteral("：") + Photo->Reason);
  }
}

void TForm_main::EndReview() {
  if (FReview.Active()) {
    FReview.End();
  }
}

void TForm_main::LeaveReview() {
  if (!FReview.Active()) {
    return;
  }
  ScanFolder(FReview.End());
  ShowStatus(QStringLiteral("已结束逐张检查"));
}

void TForm_main::ShowPlacement(int Zoom) {
  TrackBar1->setValue(Zoom);
  ShowPhoto(FState.CurIndex());
  RevealFrame();
}

void TForm_main::Button7Click() {
  Handle([&] { FPlacer.Place(); });
}

void TForm_main::TrackBar1Change() {
  Handle([&] {
    {
      // The number field only shows the value here; its own handler would render a second time.
      const QSignalBlocker Quiet(sDecimalSpinEdit1);
      sDecimalSpinEdit1->SetValue(TrackBar1->value());
    }
    FView.ZoomMoved();
  });
}

void TForm_main::sDecimalSpinEdit1Change() {
  Handle([&] {
    // Far out of range values only need to land beyond the slider's ends.
    const double Value = std::clamp(sDecimalSpinEdit1->Value(), -1e9, 1e9);
    const int Before = TrackBar1->value();
    TrackBar1->setValue(static_cast<int>(std::nearbyint(Value)));
    // A slider that did not move sent nothing, yet the field still wants its text back in range.
    if (TrackBar1->value() == Before) {
      TrackBar1Change();
    }
  });
}

void TForm_main::Edit2Change() {
  Handle([&] {
    if (!FApplyingPreset) {
      const QSignalBlocker Quiet(ComboBox1);
      ComboBox1->setCurrentIndex(CustomPresetIndex());
      PresetShadesChanged();
    }
    const int Width = FFields.Width();
    const int Height = FFields.Height();
    FFrame.Resize(Width, Height);
  });
}

void TForm_main::Button8Click() {
  Handle([&] { FSave.Undo(); });
}

void TForm_main::Button2Click() {
  Handle([&] {
    const TReviewPhoto *Reviewed = FReview.Current();
    FSave.SaveOver(Reviewed ? Reviewed->OutputFile : QString());
  });
}

void TForm_main::Button3Click() {
  Handle([&] { FSave.SaveAs(); });
}

void TForm_main::Button10Click() {
  Handle([&] { FSheet.Open(); });
}

void TForm_main::Button11Click() {
  Handle([&] { FCheck.CheckShown(FSave); });
}

void TForm_main::Image1MouseDown(TShiftState Shift, int X, int Y) {
  Handle([&] { FFrame.MouseDown(Shift, X, Y); });
}

void TForm_main::Image1MouseMove(TShiftState Shift, int X, int Y) {
  RunHandler([&] { FFrame.MouseMove(Shift, X, Y); });
}

} // namespace quadrel
