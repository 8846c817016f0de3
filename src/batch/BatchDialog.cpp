#include "BatchDialog.h"

#include "BatchRun.h"
#include "CropCut.h"
#include "SizePresets.h"
#include "kelFile.h"
#include "kelerror.h"
#include "kelfont.h"
#include "kelwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

namespace quadrel {
namespace {

template <class T> T *Named(T *Control, const char *Name) {
  Control->setObjectName(QLatin1String(Name));
  return Control;
}

int CustomIndex() {
  return static_cast<int>(SizePresets().size()) - 1;
}

// A line edit with a "..." button beside it.
QWidget *WithChooser(QLineEdit *Edit, QPushButton *Button) {
  auto *Row = new QWidget;
  auto *Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Edit, 1);
  Layout->addWidget(Button);
  return Row;
}

} // namespace

TBatchDialog::TBatchDialog(const QString &Folder, int PresetIndex, int Quality, QWidget *Parent,
                           const TBatchDialogOptions &Options)
    : QDialog(Parent), FModels(Options.Models),
      FCustomSize(Options.CustomSize.isEmpty()
                      ? QSize(SizePresets().back().Width, SizePresets().back().Height)
                      : Options.CustomSize) {
  BuildControls(Folder, PresetIndex, Quality, Options.AsShown);
}

TBatchDialog::~TBatchDialog() {
  if (FRun) {
    FRun->Cancel();
  }
}

void TBatchDialog::BuildControls(const QString &Folder, int PresetIndex, int Quality,
                                 bool AsShown) {
  setObjectName(QStringLiteral("BatchDialog"));
  setWindowTitle(QStringLiteral("批量处理"));
  setFont(SongFont(14));
  setModal(true);

  FSettingsArea = new QWidget(this);
  auto *Form = new QFormLayout(FSettingsArea);
  FolderEdit = Named(new QLineEdit(Folder), "FolderEdit");
  auto *FolderButton = Named(new QPushButton(QStringLiteral("...")), "FolderButton");
  FolderButton->setToolTip(QStringLiteral("选择照片文件夹"));
  Form->addRow(QStringLiteral("照片文件夹"), WithChooser(FolderEdit, FolderButton));

  PresetBox = Named(new QComboBox, "PresetBox");
  for (const TSizePreset &Preset : SizePresets()) {
    PresetBox->addItem(Preset.Name.toString());
  }
  PresetBox->setCurrentIndex(std::clamp(PresetIndex, 0, CustomIndex()));
  Form->addRow(QStringLiteral("规格"), PresetBox);

  WidthBox = Named(new QSpinBox, "WidthBox");
  HeightBox = Named(new QSpinBox, "HeightBox");
  for (QSpinBox *Box : {WidthBox, HeightBox}) {
    Box->setRange(1, MaxCropSide);
    Box->setSuffix(QStringLiteral(" 像素"));
  }
  auto *SizeRow = new QWidget;
  auto *SizeLayout = new QHBoxLayout(SizeRow);
  SizeLayout->setContentsMargins(0, 0, 0, 0);
  SizeLayout->addWidget(new QLabel(QStringLiteral("宽")));
  SizeLayout->addWidget(WidthBox);
  SizeLayout->addWidget(new QLabel(QStringLiteral("高")));
  SizeLayout->addWidget(HeightBox);
  SizeLayout->addStretch();
  Form->addRow(QStringLiteral("尺寸"), SizeRow);

  QualityBox = Named(new QSpinBox, "QualityBox");
  QualityBox->setRange(1, 100);
  QualityBox->setSuffix(QStringLiteral(" %"));
  QualityBox->setValue(std::clamp(Quality, 1, 100));
  Form->addRow(QStringLiteral("保存质量"), QualityBox);

  OutputEdit = Named(new QLineEdit, "OutputEdit");
  OutputEdit->setPlaceholderText(QStringLiteral("照片文件夹里新建的“证件照”"));
  auto *OutputButton = Named(new QPushButton(QStringLiteral("...")), "OutputButton");
  OutputButton->setToolTip(QStringLiteral("选择输出文件夹"));
  Form->addRow(QStringLiteral("输出文件夹"), WithChooser(OutputEdit, OutputButton));

  NameEdit = Named(new QLineEdit(QStringLiteral("{name}")), "NameEdit");
  NameEdit->setToolTip(QStringLiteral("{name} 是原文件名，{n} 是序号；扩展名不变"));
  Form->addRow(QStringLiteral("文件名"), NameEdit);

  JobsBox = Named(new QSpinBox, "JobsBox");
  JobsBox->setRange(0, MaxBatchJobs);
  JobsBox->setSpecialValueText(
      QStringLiteral("每个处理器核心一张（%1）").arg(QThread::idealThreadCount()));
  Form->addRow(QStringLiteral("同时处理"), JobsBox);

  AsShownCheck =
      Named(new QCheckBox(QStringLiteral("按拍摄方向显示（手机照片转正后再定位和裁剪）")),
            "AsShownCheck");
  AsShownCheck->setChecked(AsShown);
  OverwriteCheck =
      Named(new QCheckBox(QStringLiteral("覆盖原照片（原照片先放入回收站）")), "OverwriteCheck");
  WriteFlaggedCheck =
      Named(new QCheckBox(QStringLiteral("有标记的照片也写出（否则只列出，待检查）")),
            "WriteFlaggedCheck");
  Form->addRow(AsShownCheck);
  Form->addRow(OverwriteCheck);
  Form->addRow(WriteFlaggedCheck);

  ProgressBar = Named(new QProgressBar(this), "ProgressBar");
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  CountLabel = Named(new QLabel(this), "CountLabel");
  CurrentLabel = Named(new QLabel(this), "CurrentLabel");
  TimeLeftLabel = Named(new QLabel(this), "TimeLeftLabel");
  auto *StatusRow = new QHBoxLayout;
  StatusRow->addWidget(CountLabel);
  StatusRow->addWidget(CurrentLabel, 1);
  StatusRow->addWidget(TimeLeftLabel);
  SummaryEdit = Named(new QPlainTextEdit(this), "SummaryEdit");
  SummaryEdit->setReadOnly(true);

  StartButton = Named(new QPushButton(QStringLiteral("开始"), this), "StartButton");
  CancelButton = Named(new QPushButton(QStringLiteral("取消"), this), "CancelButton");
  ReviewButton = Named(new QPushButton(QStringLiteral("逐张检查"), this), "ReviewButton");
  ReviewButton->setToolTip(QStringLiteral("在主窗口里逐张打开有标记的照片，用“<”和“>”翻看"));
  CloseButton = Named(new QPushButton(QStringLiteral("关闭"), this), "CloseButton");
  StartButton->setDefault(true);
  auto *Buttons = new QHBoxLayout;
  Buttons->addStretch();
  for (QPushButton *Button : {StartButton, CancelButton, ReviewButton, CloseButton}) {
    Buttons->addWidget(Button);
  }

  auto *Layout = new QVBoxLayout(this);
  Layout->addWidget(FSettingsArea);
  Layout->addWidget(ProgressBar);
  Layout->addLayout(StatusRow);
  Layout->addWidget(SummaryEdit, 1);
  Layout->addLayout(Buttons);
  resize(620, 560);

  connect(PresetBox, &QComboBox::currentIndexChanged, this,
          [this] { RunHandler([this] { PresetChanged(); }); });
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
  PresetChanged();
  SetRunning(false);
}

void TBatchDialog::PresetChanged() {
  const bool Custom = PresetBox->currentIndex() == CustomIndex();
  const TSizePreset &Preset = SizePresets()[static_cast<std::size_t>(PresetBox->currentIndex())];
  WidthBox->setEnabled(Custom);
  HeightBox->setEnabled(Custom);
  WidthBox->setValue(Custom ? FCustomSize.width() : Preset.Width);
  HeightBox->setValue(Custom ? FCustomSize.height() : Preset.Height);
}

void TBatchDialog::OverwriteChanged() {
  const bool Own = !OverwriteCheck->isChecked();
  OutputEdit->setEnabled(Own);
  NameEdit->setEnabled(Own);
}

void TBatchDialog::ChooseFolder(QLineEdit *Edit) {
  QString Dir = Edit->text().isEmpty() ? FolderEdit->text() : Edit->text();
  if (SelectDir(Edit == OutputEdit, Dir)) {
    Edit->setText(Dir);
  }
}

TBatchSettings TBatchDialog::Settings() const {
  TBatchSettings Settings;
  Settings.InputFolder = FolderEdit->text();
  Settings.OutputFolder = OutputEdit->text();
  ApplyPreset(Settings, SizePresets()[static_cast<std::size_t>(PresetBox->currentIndex())]);
  Settings.Width = WidthBox->value();
  Settings.Height = HeightBox->value();
  Settings.Quality = QualityBox->value();
  Settings.NamePattern = NameEdit->text();
  Settings.Jobs = JobsBox->value();
  Settings.OverwriteOriginals = OverwriteCheck->isChecked();
  Settings.WriteFlagged = WriteFlaggedCheck->isChecked();
  Settings.AsShown = AsShownCheck->isChecked();
  return Settings;
}

QStringList TBatchDialog::FlaggedPhotos() const {
  return FReport ? FReport->FlaggedPhotos() : QStringList();
}

void TBatchDialog::SetRunning(bool Running) {
  FSettingsArea->setEnabled(!Running);
  StartButton->setEnabled(!Running);
  CancelButton->setEnabled(Running);
  ReviewButton->setEnabled(!Running && !FlaggedPhotos().isEmpty());
  CloseButton->setEnabled(!Running);
}

void TBatchDialog::StartClick() {
  if (FRun) {
    return;
  }
  const TBatchSettings Chosen = Settings();
  // Wrong settings are told now, not from the worker.
  CheckSettings(Chosen);
  if (!FModels) {
    FModels = std::make_shared<TFaceModels>();
  }
  FRun = std::make_shared<TBatchRun>(Chosen, FModels);
  FReport.reset();
  SummaryEdit->clear();
  ProgressBar->setRange(0, 0); // busy until the list is known
  CountLabel->clear();
  CurrentLabel->setText(QStringLiteral("正在准备……"));
  TimeLeftLabel->clear();
  SetRunning(true);
  const std::shared_ptr<TBatchRun> Run = FRun;
  FQueue.Run<std::optional<TBatchReport>>(
      [this, Run]() -> std::optional<TBatchReport> {
        try {
          return Run->Run([this](const TBatchProgress &Progress) {
            QMetaObject::invokeMethod(
                this, [this, Progress] { ShowProgress(Progress); }, Qt::QueuedConnection);
          });
        } catch (const std::exception &Error) {
          // The run could not start (its folder went meanwhile, say); nothing was written.
          const QString Message = QString::fromUtf8(Error.what());
          QMetaObject::invokeMethod(
              this, [Message] { ErrorBox(Message); }, Qt::QueuedConnection);
          return std::nullopt;
        }
      },
      this,
      [this](std::optional<TBatchReport> Report) {
        FRun.reset();
        if (Report) {
          Finished(std::move(*Report));
        } else {
          ProgressBar->setRange(0, 1);
          CurrentLabel->clear();
        }
        SetRunning(false);
      });
}

void TBatchDialog::ShowProgress(const TBatchProgress &Progress) {
  if (!FRun) {
    return;
  }
  ProgressBar->setRange(0, std::max(Progress.Total, 1));
  ProgressBar->setValue(Progress.Done);
  CountLabel->setText(QStringLiteral("%1 / %2").arg(Progress.Done).arg(Progress.Total));
  CurrentLabel->setText(QFileInfo(Progress.Current).fileName());
  const std::optional<double> Left = SecondsLeft(Progress);
  TimeLeftLabel->setText(Left ? QStringLiteral("还要 %1").arg(DurationText(*Left)) : QString());
}

void TBatchDialog::Finished(TBatchReport Report) {
  const int Total = static_cast<int>(Report.Photos.size());
  const int Done = Total - Report.Count(TPhotoOutcome::NotDone);
  ProgressBar->setRange(0, std::max(Total, 1));
  ProgressBar->setValue(Done);
  CountLabel->setText(QStringLiteral("%1 / %2").arg(Done).arg(Total));
  CurrentLabel->clear();
  TimeLeftLabel->clear();
  SummaryEdit->setPlainText(SummaryText(Report));
  FReport = std::move(Report);
}

void TBatchDialog::CancelClick() {
  if (FRun) {
    FRun->Cancel();
    CurrentLabel->setText(QStringLiteral("正在取消……"));
    CancelButton->setEnabled(false);
  }
}

void TBatchDialog::ReviewClick() {
  if (!FlaggedPhotos().isEmpty()) {
    accept();
  }
}

void TBatchDialog::reject() {
  if (FRun) {
    CancelClick();
    return;
  }
  QDialog::reject();
}

} // namespace quadrel
