// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetOutput.h"

#include "CropEngine.h"
#include "kelPaintPicture.h"
#include "kelTrash.h"
#include "kelerror.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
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
                     .arg(FileName)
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

void SetUpPrinter(QPrinter &Printer, const TSheetRequest &Request) {
  Printer.setDocName(QStringLiteral("排版图"));
  // The origin at the paper's corner, as the sheet's margins already keep clear of the edges.
  Printer.setFullPage(true);
  // Exact: 6寸 would otherwise round to the 4 × 6 inch size and the copies would shift.
  const QPageSize Paper(QSizeF(Request.PaperWidthMm, Request.PaperHeightMm), QPageSize::Millimeter,
                        QString(), QPageSize::ExactMatch);
  // A printer that has no such paper keeps its own; the sheet still prints at its true size.
  Printer.setPageLayout(QPageLayout(Paper, QPageLayout::Portrait, QMarginsF()));
}

QString PrintSheetOn(QPrinter &Printer, const QImage &Sheet, int Dpi) {
  QPainter Painter;
  if (!Painter.begin(&Printer)) {
    throw EKelError(QStringLiteral("打印机没有准备好"));
  }
  // A pixel of the sheet is 1/Dpi inch, whatever the printer's own resolution.
  const double Scale = static_cast<double>(Printer.resolution()) / Dpi;
  Painter.drawImage(QRectF(0, 0, Sheet.width() * Scale, Sheet.height() * Scale), Sheet);
  if (!Painter.end() || Printer.printerState() == QPrinter::Error) {
    throw EKelError(QStringLiteral("打印机报告了错误"));
  }
  return Printer.outputFileName().isEmpty()
             ? QStringLiteral("排版图已送往打印机 %1").arg(Printer.printerName())
             : QStringLiteral("排版图已打印到 %1").arg(Printer.outputFileName());
}

} // namespace quadrel
