// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchDialog.h"

#include "BatchRun.h"
#include "CropCut.h"
#include "SizePresets.h"
#include "kelFile.h"
#include "kelerror.h"
#include "kelfont.h"
#include "kelwindows.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace quadrel {
namespace {

// Collects the settings of a batch from the form, runs it on a work queue and shows its progress
// and summary. StartClick copies the fields into settings, and the worker sends progress back as
// queued calls, since widgets may only be touched on the dialog's thread. FRun is set exactly
// while a run is going: the guards in StartClick, ShowProgress, CancelClick and reject rest on it,
// and RunEnded clears it. FReport and FRanWith belong together and describe the last run, whatever
// the fields have been changed to since.
constexpr double MmPerInch = 25.4;

// The custom size is the last row of SizePresets(), so a new preset has to go before it.
int CustomIndex() {
  return static_cast<int>(SizePresets().size()) - 1;
}

} // namespace

TBatchDialog::TBatchDialog(const QString &Folder, int PresetIndex, int Quality, QWidget *Parent,
                           const TBatchDialogOptions &Options)
    : QDialog(Parent), FModels(Options.Models),
      FCustomSize(Options.CustomSize.isEmpty()
                      ? QSize(SizePresets().back().Width, SizePresets().back().Height)
                      : Options.CustomSize),
      FChooseColour(Options.ChooseColour) {
  if (!FChooseColour) {
    FChooseColour = [this](QRgb &Colour) {
      const QColor Chosen = QColorDialog::getColor(QColor(Colour), this, QStringLiteral("底色"));
      // Written even when the dialog was cancelled and the colour is invalid; TakeBackgroundPick
      // drops the value when false comes back.
      Colour = Chosen.rgb();
      return Chosen.isValid();
    };
  }
  BuildControls(Folder, PresetIndex, Quality, Options.AsShown, Options.Background);
}

TBatchDialog::~TBatchDialog() {
  // FQueue is destroyed right after this body and waits for the run, so the run is asked to stop
  // first to keep that wait short.
  if (FRun) {
    FRun->Cancel();
  }
}

void TBatchDialog::BuildControls(const QString &Folder, int PresetIndex, int Quality, bool AsShown,
                                 std::optional<QRgb> Background) {
  setupUi(this);
  setFont(SongFont(14));
  FolderEdit->setText(Folder);
  for (const TSizePreset &Preset : SizePresets()) {
    PresetBox->addItem(Preset.Name.toString());
  }
  // An index outside the table is brought to its nearest end, as PresetChanged and Settings use
  // the row as an index unchecked.
  PresetBox->setCurrentIndex(std::clamp(PresetIndex, 0, CustomIndex()));
  for (QSpinBox *Box : {WidthBox, HeightBox}) {
    Box->setRange(1, MaxCropSide);
  }
  QualityBox->setValue(std::clamp(Quality, 1, 100));
  for (QSpinBox *Box : {MinKbBox, MaxKbBox}) {
    Box->setRange(0, MaxLimitKb);
  }
  SheetBox->addItem(QStringLiteral("不排版"));
  for (const TPaper &Paper : Papers()) {
    SheetBox->addItem(Paper.Name.toString());
  }
  JobsBox->setRange(0, MaxBatchJobs);
  // A spin box shows its special text at its minimum, so 0 reads as one photo per core.
  JobsBox->setSpecialValueText(
      QStringLiteral("每个处理器核心一张（%1）").arg(QThread::idealThreadCount()));
  AsShownCheck->setChecked(AsShown);
  FillBackgroundBox(BackgroundBox);
  SelectBackground(BackgroundBox, Background);
  FBackgroundIndex = BackgroundBox->currentIndex();
  // activated comes only from the user's own pick, so SelectBackground can set the entry from code
  // without opening the colour chooser.
  connect(BackgroundBox, &QComboBox::activated, this, [this] {
    RunHandler([this] { TakeBackgroundPick(BackgroundBox, FBackgroundIndex, FChooseColour); });
  });

  connect(PresetBox, &QComboBox::currentIndexChanged, this,
          [this] { RunHandler([this] { PresetChanged(); }); });
  connect(UnitBox, &QComboBox::currentIndexChanged, this,
          [this] { RunHandler([this] { UnitChanged(); }); });
  connect(OverwriteCheck, &QCheckBox::toggled, this,
          [this] { RunHandler([this] { OverwriteChanged(); }); });
  connect(FolderButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ChooseFolder(FolderEdit); }); });
  connect(OutputButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ChooseFolder(OutputEdit); }); });
  connect(StartButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { StartClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { CancelClick(); }); });
  connect(ReviewButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ReviewClick(); }); });
  connect(CloseButton, &QPushButton::clicked, this, &TBatchDialog::reject);
  // The preset was selected before its signal was connected, so the size, limit and shade fields
  // are filled by this call.
  PresetChanged();
  SetRunning(false);
}

void TBatchDialog::PresetChanged() {
  const bool Custom = PresetBox->currentIndex() == CustomIndex();
  const TSizePreset &Preset = SizePresets()[static_cast<std::size_t>(PresetBox->currentIndex())];
  WidthBox->setEnabled(Custom);
  HeightBox->setEnabled(Custom);
  UnitBox->setEnabled(Custom);
  DpiBox->setEnabled(Custom);
  {
    // Without the blocker, the change of unit would run UnitChanged and convert sizes that are
    // about to be replaced. The suffix is therefore set by hand below.
    const QSignalBlocker Blocker(UnitBox);
    UnitBox->setCurrentIndex(0);
  }
  for (QSpinBox *Box : {WidthBox, HeightBox}) {
    Box->setSuffix(QStringLiteral(" 像素"));
  }
  // The custom row leaves the resolution as it was, so one typed in earlier or taken from the
  // preset before stays.
  if (!Custom) {
    DpiBox->setValue(Preset.Dpi);
  }
  TakePresetShades(BackgroundBox, Preset);
  // Preset and custom sizes are both in pixels, which is why the unit went back to pixels first.
  WidthBox->setValue(Custom ? FCustomSize.width() : Preset.Width);
  HeightBox->setValue(Custom ? FCustomSize.height() : Preset.Height);
  MinKbBox->setValue(Preset.MinKb);
  MaxKbBox->setValue(Preset.MaxKb);
}

bool TBatchDialog::InMillimetres() const {
  return UnitBox->currentIndex() == 1;
}

void TBatchDialog::UnitChanged() {
  // The unit has already changed here while the boxes still hold numbers in the old one, so the
  // factor leads from old to new. At 300 dpi, 295 pixels become 24.98, shown as 25 mm, and 25 mm
  // go back to 295.3, shown as 295 pixels.
  const double Factor = InMillimetres() ? MmPerInch / DpiBox->value() : DpiBox->value() / MmPerInch;
  for (QSpinBox *Box : {WidthBox, HeightBox}) {
    Box->setSuffix(InMillimetres() ? QStringLiteral(" 毫米") : QStringLiteral(" 像素"));
    // Kept at 1 or more, as a few pixels can round to 0 mm: 5 pixels at 300 dpi are 0.42 mm.
    Box->setValue(std::max(1, static_cast<int>(std::lround(Box->value() * Factor))));
  }
}

// The output folder and name pattern are only greyed out while originals are overwritten;
// Settings() still reads what they hold.
void TBatchDialog::OverwriteChanged() {
  const bool Own = !OverwriteCheck->isChecked();
  OutputEdit->setEnabled(Own);
  NameEdit->setEnabled(Own);
}

void TBatchDialog::ChooseFolder(QLineEdit *Edit) {
  // An empty field starts the choice at the input folder.
  QString Dir = Edit->text().isEmpty() ? FolderEdit->text() : Edit->text();
  if (SelectDir(Edit == OutputEdit, Dir)) {
    Edit->setText(Dir);
  }
}

TBatchSettings TBatchDialog::Settings() const {
  TBatchSettings Settings;
  Settings.InputFolder = FolderEdit->text();
  Settings.OutputFolder = OutputEdit->text();
  // Goes first, so that the fields read below win over the preset's values.
  ApplyPreset(Settings, SizePresets()[static_cast<std::size_t>(PresetBox->currentIndex())]);
  Settings.Width = WidthBox->value();
  Settings.Height = HeightBox->value();
  // The run takes pixels, so millimetres are converted here with the resolution shown: 35 mm at
  // 300 dpi are 413.4, rounded to 413.
  if (InMillimetres()) {
    const double PerMm = DpiBox->value() / MmPerInch;
    Settings.Width = static_cast<int>(std::lround(WidthBox->value() * PerMm));
    Settings.Height = static_cast<int>(std::lround(HeightBox->value() * PerMm));
    Settings.Dpi = DpiBox->value();
  }
  Settings.Quality = QualityBox->value();
  Settings.Limit = {MinKbBox->value(), MaxKbBox->value()};
  // Row 0 is the entry for no sheet, so paper N stands in row N + 1. SheetPaper points into
  // Papers() and is not a copy.
  if (SheetBox->currentIndex() > 0) {
    Settings.SheetPaper = &Papers()[static_cast<std::size_t>(SheetBox->currentIndex() - 1)];
    Settings.SheetMix = SheetMixCheck->isChecked();
  }
  Settings.NamePattern = NameEdit->text();
  Settings.Jobs = JobsBox->value();
  Settings.OverwriteOriginals = OverwriteCheck->isChecked();
  Settings.WriteFlagged = WriteFlaggedCheck->isChecked();
  Settings.Check = CheckCheck->isChecked();
  Settings.AsShown = AsShownCheck->isChecked();
  Settings.Background = BackgroundOf(BackgroundBox);
  return Settings;
}

QStringList TBatchDialog::FlaggedPhotos() const {
  return FReport ? FReport->FlaggedPhotos() : QStringList();
}

// Uses FRanWith rather than Settings(), as the fields can be edited once the run has ended.
TBatchReview TBatchDialog::Review() const {
  return FReport ? ReviewOf(FRanWith, *FReport) : TBatchReview{FRanWith, {}};
}

void TBatchDialog::SetRunning(bool Running) {
  SettingsArea->setEnabled(!Running);
  StartButton->setEnabled(!Running);
  CancelButton->setEnabled(Running);
  // Reads FReport, so a new report has to be stored before this is called at the end of a run.
  ReviewButton->setEnabled(!Running && !FlaggedPhotos().isEmpty());
  CloseButton->setEnabled(!Running);
}

void TBatchDialog::StartClick() {
  // A second start would replace FRun, and the run going could no longer be cancelled.
  if (FRun) {
    return;
  }
  // Read once, so that the check, the run and FRanWith all see the same values. FRun and the last
  // report are untouched until the check is through, so a start that fails there leaves the dialog
  // as it was.
  const TBatchSettings Chosen = Settings();
  // Wrong settings are told now, not from the worker.
  CheckSettings(Chosen);
  if (!FModels) {
    FModels = std::make_shared<TFaceModels>();
  }
  FRun = std::make_shared<TBatchRun>(Chosen, FModels);
  FReport.reset();
  FRanWith = Chosen;
  SummaryEdit->clear();
  ProgressBar->setRange(0, 0); // busy until the list is known
  CountLabel->clear();
  CurrentLabel->setText(QStringLiteral("正在准备……"));
  TimeLeftLabel->clear();
  SetRunning(true);
  // The worker holds its own reference, so the run outlives the reset of FRun.
  const std::shared_ptr<TBatchRun> Run = FRun;
  FQueue.Run<std::optional<TBatchReport>>(
      [this, Run]() -> std::optional<TBatchReport> {
        try {
          return Run->Run([this](const TBatchProgress &Progress) {
            // Progress is captured by value, as the call runs after the callback has returned.
            // With the dialog as context, calls still waiting are dropped when it is destroyed.
            QMetaObject::invokeMethod(
                this, [this, Progress] { ShowProgress(Progress); }, Qt::QueuedConnection);
          });
        } catch (const std::exception &Error) {
          // The run could not start (its folder went meanwhile, say); nothing was written.
          const QString Message = QString::fromUtf8(Error.what());
          // Queued too, since a message box must not open on the worker. The empty result returned
          // below tells RunEnded that there is no report.
          QMetaObject::invokeMethod(
              this, [Message] { ErrorBox(Message); }, Qt::QueuedConnection);
          return std::nullopt;
        }
      },
      this, [this](std::optional<TBatchReport> Report) { RunEnded(std::move(Report)); },
      [this](const QString &Error) {
        // The fields and buttons are put right before the message box, so they do not stay locked
        // while it is open.
        RunEnded(std::nullopt);
        ErrorBox(Error);
      });
}

void TBatchDialog::RunEnded(std::optional<TBatchReport> Report) {
  // Cleared first, so progress calls still in the queue find no run and change nothing.
  FRun.reset();
  if (Report) {
    Finished(std::move(*Report));
  } else {
    // Takes the bar out of the busy state that the range 0 to 0 gave it.
    ProgressBar->setRange(0, 1);
    CurrentLabel->clear();
  }
  // Comes after Finished, which stores the report the review button depends on.
  SetRunning(false);
}

void TBatchDialog::ShowProgress(const TBatchProgress &Progress) {
  if (!FRun) {
    return;
  }
  // At least 1, because a range of 0 to 0 would show the busy bar again.
  ProgressBar->setRange(0, std::max(Progress.Total, 1));
  ProgressBar->setValue(Progress.Done);
  CountLabel->setText(QStringLiteral("%1 / %2").arg(Progress.Done).arg(Progress.Total));
  CurrentLabel->setText(QFileInfo(Progress.Current).fileName());
  const std::optional<double> Left = SecondsLeft(Progress);
  TimeLeftLabel->setText(Left ? QStringLiteral("还要 %1").arg(DurationText(*Left)) : QString());
}

void TBatchDialog::Finished(TBatchReport Report) {
  const int Total = static_cast<int>(Report.Photos.size());
  // Photos a cancelled run never got to are not counted: 20 photos with 5 not done show 15 / 20.
  const int Done = Total - Report.Count(TPhotoOutcome::NotDone);
  ProgressBar->setRange(0, std::max(Total, 1));
  ProgressBar->setValue(Done);
  CountLabel->setText(QStringLiteral("%1 / %2").arg(Done).arg(Total));
  CurrentLabel->clear();
  TimeLeftLabel->clear();
  SummaryEdit->setPlainText(SummaryText(Report));
  FitSummary();
  // Moved last, as the counts and the summary text above still read Report.
  FReport = std::move(Report);
}

void TBatchDialog::FitSummary() {
  // Every line in sight, the dialog growing for them, up to a third of the screen; a longer
  // summary scrolls. Measured as the box lays its lines out: the Chinese comes from a fallback
  // font taller than the box's own.
  const QTextDocument *Document = SummaryEdit->document();
  auto *Layout = qobject_cast<QPlainTextDocumentLayout *>(Document->documentLayout());
  if (Layout == nullptr) {
    return;
  }
  qreal Height = 2 * Document->documentMargin();
  for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next()) {
    // Blocks are laid out only when needed, so each one is laid out before its height is asked
    // for.
    Layout->ensureBlockLayout(Block);
    Height += Layout->blockBoundingRect(Block).height();
  }
  // The frame counts at top and bottom, and one line of the box's font is added as spare room.
  const int Wanted = static_cast<int>(std::ceil(Height)) + 2 * SummaryEdit->frameWidth() +
                     SummaryEdit->fontMetrics().height();
  const QScreen *Screen = screen();
  const int Most = Screen != nullptr ? Screen->availableGeometry().height() / 3 : 400;
  // A minimum height, so the layout has to give the box this room; 400 pixels are the limit when
  // no screen is known.
  SummaryEdit->setMinimumHeight(std::min(Wanted, Most));
}

// Only asks the run to stop. FRun stays set and the fields stay locked until RunEnded comes, and
// the button goes off so that it is asked once.
void TBatchDialog::CancelClick() {
  if (FRun) {
    FRun->Cancel();
    CurrentLabel->setText(QStringLiteral("正在取消……"));
    CancelButton->setEnabled(false);
  }
}

void TBatchDialog::ReviewClick() {
  // Checked again here, as the handler is public and can be called without the button.
  if (!FlaggedPhotos().isEmpty()) {
    accept();
  }
}

// During a run this cancels and leaves the dialog open; only a call after RunEnded closes it.
void TBatchDialog::reject() {
  if (FRun) {
    CancelClick();
    return;
  }
  QDialog::reject();
}

} // namespace quadrel
