// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetDialog.h"

#include "kelFile.h"
#include "kelerror.h"
#include "kelstr.h"
#include "kelwindows.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace quadrel {
namespace {

bool AskPrinter(QWidget *Owner, QPrinter &Printer) {
  QPrintDialog Dialog(&Printer, Owner);
  return Dialog.exec() == QDialog::Accepted;
}

bool AskToPrint(QWidget *Owner, const QString &Text) {
  QMessageBox Box(QMessageBox::Warning, QStringLiteral("打印"), Text + QStringLiteral("。"),
                  QMessageBox::NoButton, Owner);
  QPushButton *Print = Box.addButton(QStringLiteral("打印"), QMessageBox::AcceptRole);
  Box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  Box.exec();
  return Box.clickedButton() == Print;
}

QString Mm(double Value) {
  return QString::number(Value, 'f', 1);
}

} // namespace

TSheetDialog::TSheetDialog(QWidget *Parent, TSheetSource Source, QString DefaultName,
                           TSheetDialogHooks Hooks)
    : QDialog(Parent), FSource(std::move(Source)), FLastName(std::move(DefaultName)),
      FHooks(std::move(Hooks)),
      FPreviewer(this, [this](const TSheetPicture &Picture) { PreviewDone(Picture); }) {
  setupUi(this);
  if (!FHooks.SaveName) {
    FHooks.SaveName = [this](QString &FileName) {
      return SelectJpegName(this, QStringLiteral("保存排版图"), QStringLiteral("SaveSheetDialog1"),
                            true, FileName);
    };
  }
  if (!FHooks.ChoosePrinter) {
    FHooks.ChoosePrinter = [this](QPrinter &Printer) { return AskPrinter(this, Printer); };
  }
  if (!FHooks.ConfirmPrint) {
    FHooks.ConfirmPrint = [this](const QString &Text) { return AskToPrint(this, Text); };
  }
  FillChoices();
  const auto Handle = [this](void (TSheetDialog::*Handler)()) {
    return [this, Handler] { RunHandler([this, Handler] { (this->*Handler)(); }); };
  };
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, Handle(&TSheetDialog::PaperChosen));
  connect(SpinEdit1, &QDoubleSpinBox::valueChanged, this, Handle(&TSheetDialog::Update));
  connect(SpinEdit2, &QDoubleSpinBox::valueChanged, this, Handle(&TSheetDialog::Update));
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, Handle(&TSheetDialog::Update));
  connect(SpinEdit3, &QSpinBox::valueChanged, this, Handle(&TSheetDialog::Update));
  connect(CheckBox1, &QCheckBox::toggled, this, Handle(&TSheetDialog::Update));
  connect(Button1, &QPushButton::clicked, this, Handle(&TSheetDialog::SaveSheet));
  connect(Button2, &QPushButton::clicked, this, Handle(&TSheetDialog::PrintSheet));
  PaperChosen();
}

void TSheetDialog::FillChoices() {
  const QSignalBlocker Quiet1(ComboBox1);
  const QSignalBlocker Quiet2(ComboBox2);
  for (const TPaper &Paper : Papers()) {
    ComboBox1->addItem(QStringLiteral("%1（%2 × %3 mm）")
                           .arg(Paper.Name.toString(), Mm(Paper.WidthMm), Mm(Paper.HeightMm)));
  }
  ComboBox1->addItem(QStringLiteral("自定义"));
  for (const int Dpi : SheetDensities) {
    ComboBox2->addItem(QStringLiteral("%1 dpi").arg(Dpi), Dpi);
  }
  for (QDoubleSpinBox *Side : {SpinEdit1, SpinEdit2}) {
    const QSignalBlocker Quiet(Side);
    Side->setRange(MinPaperMm, MaxPaperMm);
  }
}

void TSheetDialog::PaperChosen() {
  const auto Index = static_cast<std::size_t>(ComboBox1->currentIndex());
  const bool Custom = Index >= Papers().size();
  SpinEdit1->setEnabled(Custom);
  SpinEdit2->setEnabled(Custom);
  if (!Custom) {
    // Both sides at once: one preview for the new paper, not one per side.
    const QSignalBlocker Quiet1(SpinEdit1);
    const QSignalBlocker Quiet2(SpinEdit2);
    SpinEdit1->setValue(Papers()[Index].WidthMm);
    SpinEdit2->setValue(Papers()[Index].HeightMm);
  }
  Update();
}

TSheetRequest TSheetDialog::Request() const {
  TSheetRequest Request;
  Request.PaperWidthMm = SpinEdit1->value();
  Request.PaperHeightMm = SpinEdit2->value();
  Request.Dpi = ComboBox2->currentData().toInt();
  Request.Copies = SpinEdit3->value();
  Request.CutLines = CheckBox1->isChecked();
  return Request;
}

void TSheetDialog::Update() {
  const TSheetRequest Asked = Request();
  FLayout = LayOutCopies(Asked, FSource);
  const QSizeF Copy = CopyMm(Asked, FSource);
  const bool Fits = !FLayout.Cells.empty();
  if (Fits) {
    Label6->setText(QStringLiteral("每张 %1 × %2 mm，共 %3 张%4")
                        .arg(Mm(Copy.width()), Mm(Copy.height()))
                        .arg(FLayout.Cells.size())
                        .arg(FLayout.Turned ? QStringLiteral("，横放") : QString()));
  } else {
    Label6->setText(QStringLiteral("纸上放不下一张 %1 × %2 mm 的照片")
                        .arg(Mm(Copy.width()), Mm(Copy.height())));
  }
  Button1->setEnabled(Fits);
  Button2->setEnabled(Fits);
  FPreviewBehind = true;
  FPreviewer.Render(FLayout, FSource, Asked.CutLines, Image1->minimumSize());
}

void TSheetDialog::PreviewDone(const TSheetPicture &Picture) {
  FPreviewBehind = false;
  FPreview = Picture.Picture;
  if (Picture.Error.isEmpty()) {
    Image1->setPixmap(QPixmap::fromImage(FPreview));
  } else {
    Image1->setText(Picture.Error);
  }
}

void TSheetDialog::Report(const QString &Failed, const std::function<QString()> &Job) {
  QString Said;
  try {
    Said = Job();
  } catch (...) {
    Said = Failed + CurrentErrorMessage();
  }
  if (FHooks.Status && !Said.isEmpty()) {
    FHooks.Status(Said);
  }
}

void TSheetDialog::SaveSheet() {
  QString Name = FLastName;
  // The file dialog opens in the sheets' folder (排版/ beside the photos), made for it where it is
  // missing; left empty, it goes again.
  const QDir Offered = QFileInfo(Name).dir();
  const bool Made = !Offered.exists() && QDir().mkdir(Offered.path());
  const auto Tidy = qScopeGuard([&] {
    if (Made) {
      QDir().rmdir(Offered.path());
    }
  });
  if (!FHooks.SaveName(Name)) {
    return;
  }
  Name = EnsureExt(Name, QStringLiteral(".jpg"));
  FLastName = Name;
  const TSheetRequest Asked = Request();
  Report(QStringLiteral("排版图没有保存："), [&] {
    const QImage Sheet = RenderCopies(FLayout, FSource, Asked.CutLines);
    const TReplaceReport Report = WriteSheet(Sheet, Asked.Dpi, FSource.Quality, Name, FHooks.Trash);
    if (FHooks.Written) {
      FHooks.Written(Name, Report);
    }
    return SheetWrittenText(Name, Sheet.size(), Asked.Dpi, Report);
  });
}

void TSheetDialog::PrintSheet() {
  const TSheetRequest Asked = Request();
  QPrinter Printer(QPrinter::HighResolution);
  SetUpPrinter(Printer, Asked);
  if (!FHooks.ChoosePrinter(Printer)) {
    return;
  }
  Report(QStringLiteral("排版图没有打印："), [&] {
    const TPrintPlan Plan = PlanPrint(Printer, Asked, FSource);
    if (!Plan.Note.isEmpty() && !FHooks.ConfirmPrint(Plan.Note)) {
      return QString();
    }
    QString Said = PrintSheetOn(Printer, RenderCopies(Plan.Layout, FSource, Asked.CutLines),
                                Asked.Dpi, Plan.CornerMm);
    if (!Plan.Note.isEmpty()) {
      Said += QStringLiteral("；") + Plan.Note;
    }
    return Said;
  });
}

} // namespace quadrel
