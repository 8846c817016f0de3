// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetOutput.h"

#include "CropEngine.h"
#include "kelPaintPicture.h"
#include "kelTrash.h"
#include "kelerror.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace quadrel {

TSheetLayout LayOutCopies(const TSheetRequest &Request, const TSheetSource &Source) {
  const QSizeF Mm = CopyMm(Request, Source);
  return LayOutSheet(Request, Mm.width(), Mm.height());
}

QSizeF CopyMm(const TSheetRequest &Request, const TSheetSource &Source) {
  return {PrintMm(Source.Crop.width(), Source.CropDpi, Request.Dpi),
          PrintMm(Source.Crop.height(), Source.CropDpi, Request.Dpi)};
}

QImage RenderCopies(const TSheetLayout &Layout, const TSheetSource &Source, bool CutLines) {
  QImage Sheet;
  // On a worker, Qt's smooth scaling would start threads of its pool beside the program's.
  WithoutQtFanOut([&] {
    Sheet = RenderSheet(Layout, std::vector<QImage>(Layout.Cells.size(), Source.Crop), CutLines);
  });
  return Sheet;
}

TReplaceReport WriteSheet(const QImage &Sheet, int Dpi, int Quality, const QString &FileName,
                          const TTrash *Trash) {
  return SaveCrop(Sheet, Quality, Dpi, FileName, Trash);
}

QString SheetWrittenText(const QString &FileName, QSize Pixels, int Dpi,
                         const TReplaceReport &Report) {
  QString Said = QStringLiteral("排版图已保存：%1（%2 × %3 像素，%4 dpi）")
                     .arg(QFileInfo(FileName).absoluteFilePath())
                     .arg(Pixels.width())
                     .arg(Pixels.height())
                     .arg(Dpi);
  if (Report.Replaced) {
    Said += Report.Original
                ? QStringLiteral("；原文件已放入回收站")
                : QStringLiteral("；") + Report.NotKept + QStringLiteral("，原文件没有保留");
  }
  return Said;
}

namespace {

constexpr double MmPerInch = 25.4;
// A paper the printer calls by another name may differ by a fraction of a millimetre, which the
// sheet's margins absorb.
constexpr double SamePaperMm = 1;

bool SamePaper(QSizeF PageMm, const TSheetRequest &Request) {
  return std::abs(PageMm.width() - Request.PaperWidthMm) < SamePaperMm &&
         std::abs(PageMm.height() - Request.PaperHeightMm) < SamePaperMm;
}

// The paper's corner as the origin. In the layout itself: a layout in the standard mode with
// no margins is refused by a printer with hardware margins, and setPageLayout also undoes
// setFullPage.
bool PutPage(QPrinter &Printer, const QPageSize &Page) {
  QPageLayout Whole(Page, QPageLayout::Portrait, QMarginsF());
  Whole.setMode(QPageLayout::FullPageMode);
  const bool Taken = Printer.setPageLayout(Whole);
  Printer.setFullPage(true);
  return Taken;
}

bool PutPaper(QPrinter &Printer, const TSheetRequest &Request) {
  // Exact: 6寸 would otherwise round to the 4 × 6 inch size and the copies would shift.
  const QPageSize Paper(QSizeF(Request.PaperWidthMm, Request.PaperHeightMm), QPageSize::Millimeter,
                        QString(), QPageSize::ExactMatch);
  const auto Took = [&](const QPageSize &Page) {
    return PutPage(Printer, Page) &&
           SamePaper(Printer.pageLayout().fullRect(QPageLayout::Millimeter).size(), Request);
  };
  if (Took(Paper)) {
    return true;
  }
  // A printer without sizes of one's own may have the paper under its own name, 4 × 6 in for 6寸.
  if (Printer.outputFormat() == QPrinter::NativeFormat) {
    const QList<QPageSize> Sizes = QPrinterInfo(Printer).supportedPageSizes();
    for (const QPageSize &Size : Sizes) {
      if (SamePaper(Size.size(QPageSize::Millimeter), Request) && Took(Size)) {
        return true;
      }
    }
  }
  return false;
}

// To a hundredth, as printers give their margins in points: 18 pt is 6.35 mm.
QString Mm(double Value) {
  return QString::number(std::round(Value * 100) / 100, 'g', 6);
}

} // namespace

void SetUpPrinter(QPrinter &Printer, const TSheetRequest &Request) {
  Printer.setDocName(QStringLiteral("排版图"));
  PutPaper(Printer, Request);
}

TPrintPlan PlanPrint(QPrinter &Printer, const TSheetRequest &Request, const TSheetSource &Source) {
  QStringList Notes;
  if (!PutPaper(Printer, Request)) {
    Notes.append(QStringLiteral("打印机不支持 %1 纸张，将在 %2 上按原尺寸打印")
                     .arg(PaperTitle(Request.PaperWidthMm, Request.PaperHeightMm),
                          Printer.pageLayout().pageSize().name()));
  }
  QPageLayout Page = Printer.pageLayout();
  Page.setUnits(QPageLayout::Millimeter);
  QMarginsF Unprintable = Page.minimumMargins();
  // Where the printer would not take the whole page, the painter starts at the printable part.
  const QPointF Origin = Printer.pageRect(QPrinter::Millimeter).topLeft() -
                         Printer.paperRect(QPrinter::Millimeter).topLeft();
  Unprintable.setLeft(std::max(Unprintable.left(), Origin.x()));
  Unprintable.setTop(std::max(Unprintable.top(), Origin.y()));
  const TSheetOnPage Placed =
      PlaceOnPage(Request, CopyMm(Request, Source), Page.fullRect().size(), Unprintable);
  TPrintPlan Plan{LayOutCopies(Placed.Request, Source), Placed.Corner - Origin, {}};
  if (Plan.Layout.Cells.empty()) {
    throw EKelError(
        QStringLiteral("打印机能打印的范围放不下一张照片（纸边 %1、%2、%3、%4 mm 不能打印）")
            .arg(Mm(Unprintable.left()), Mm(Unprintable.top()), Mm(Unprintable.right()),
                 Mm(Unprintable.bottom())));
  }
  if (Placed.Moved || Placed.LaidAgain) {
    QString Note =
        QStringLiteral(
            "打印机的纸边不能打印（左 %1、上 %2、右 %3、下 %4 mm），照片排在能打印的范围内")
            .arg(Mm(Unprintable.left()), Mm(Unprintable.top()), Mm(Unprintable.right()),
                 Mm(Unprintable.bottom()));
    if (Placed.LaidAgain) {
      Note += QStringLiteral("，共 %1 张").arg(Plan.Layout.Cells.size());
    }
    Notes.append(Note);
  }
  Plan.Note = Notes.join(QStringLiteral("；"));
  return Plan;
}

QString PrintSheetOn(QPrinter &Printer, const QImage &Sheet, int Dpi, QPointF CornerMm) {
  QPainter Painter;
  if (!Painter.begin(&Printer)) {
    throw EKelError(QStringLiteral("打印机没有准备好"));
  }
  // A pixel of the sheet is 1/Dpi inch, whatever the printer's own resolution.
  const double Scale = static_cast<double>(Printer.resolution()) / Dpi;
  const QPointF Corner = CornerMm * Printer.resolution() / MmPerInch;
  Painter.drawImage(QRectF(Corner.x(), Corner.y(), Sheet.width() * Scale, Sheet.height() * Scale),
                    Sheet);
  if (!Painter.end() || Printer.printerState() == QPrinter::Error) {
    throw EKelError(QStringLiteral("打印机报告了错误"));
  }
  return Printer.outputFileName().isEmpty()
             ? QStringLiteral("排版图已送往打印机 %1").arg(Printer.printerName())
             : QStringLiteral("排版图已打印到 %1").arg(Printer.outputFileName());
}

} // namespace quadrel
