// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrintSheet.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace quadrel {
namespace {

constexpr double MmPerInch = 25.4;

// 5寸 and 6寸 are the photo-paper sizes the labs sell as 3.5R and 4R; A4 is ISO 216.
constexpr std::array<TPaper, 3> PaperList = {{
    {u"6寸", 102, 152},
    {u"5寸", 89, 127},
    {u"A4", 210, 297},
}};

int Pixels(double Mm, int Dpi) {
  return static_cast<int>(std::lround(Mm * Dpi / MmPerInch));
}

// Whole pixels of at least Mm: a margin rounded down would be less than it promises.
int PixelsAtLeast(double Mm, int Dpi) {
  return static_cast<int>(std::ceil(Mm * Dpi / MmPerInch - 1e-6));
}

// How many of Side fit into Room with Gap between them.
int FitCount(int Room, int Side, int Gap) {
  return Side > 0 && Room >= Side ? (Room + Gap) / (Side + Gap) : 0;
}

} // namespace

std::span<const TPaper> Papers() {
  return PaperList;
}

const TPaper *FindPaper(QStringView Name) {
  for (const TPaper &Paper : PaperList) {
    if (Paper.Name.compare(Name, Qt::CaseInsensitive) == 0) {
      return &Paper;
    }
  }
  return nullptr;
}

QString SheetFolderIn(const QString &Folder) {
  return Folder + (Folder.endsWith(u'/') ? QString() : QStringLiteral("/")) +
         QStringLiteral("排版");
}

QString PaperTitle(double WidthMm, double HeightMm) {
  for (const TPaper &Paper : PaperList) {
    if (std::abs(Paper.WidthMm - WidthMm) < 0.05 && std::abs(Paper.HeightMm - HeightMm) < 0.05) {
      return Paper.Name.toString();
    }
  }
  return QStringLiteral("%1 × %2 mm")
      .arg(QString::number(WidthMm, 'g', 4), QString::number(HeightMm, 'g', 4));
}

TSheetOnPage PlaceOnPage(const TSheetRequest &Request, QSizeF CopyMm, QSizeF PageMm,
                         const QMarginsF &UnprintableMm) {
  TSheetOnPage Placed{{}, Request};
  const TSheetLayout Layout = LayOutSheet(Request, CopyMm.width(), CopyMm.height());
  if (Layout.Cells.empty()) {
    return Placed;
  }
  QRect Cells;
  for (const QRect &Cell : Layout.Cells) {
    Cells |= Cell;
  }
  const double MmPerPixel = MmPerInch / Request.Dpi;
  const QRectF Copies(Cells.left() * MmPerPixel, Cells.top() * MmPerPixel,
                      Cells.width() * MmPerPixel, Cells.height() * MmPerPixel);
  const QRectF Printable = QRectF(QPointF(), PageMm).marginsRemoved(UnprintableMm);
  if (Printable.contains(Copies)) {
    return Placed;
  }
  if (Copies.width() <= Printable.width() && Copies.height() <= Printable.height()) {
    // The least move from the corner that brings every copy inside.
    const auto Shift = [](double Low, double High, double From, double To) {
      return std::min(std::max(0.0, Low - From), High - To);
    };
    Placed.Corner =
        QPointF(Shift(Printable.left(), Printable.right(), Copies.left(), Copies.right()),
                Shift(Printable.top(), Printable.bottom(), Copies.top(), Copies.bottom()));
    Placed.Moved = true;
    return Placed;
  }
  // From the corner, the sheet's margins grow to the edges of the printable part.
  const QMarginsF &Least = Request.MarginsMm;
  Placed.Request.MarginsMm =
      QMarginsF(std::max(Least.left(), Printable.left()), std::max(Least.top(), Printable.top()),
                std::max(Least.right(), Request.PaperWidthMm - Printable.right()),
                std::max(Least.bottom(), Request.PaperHeightMm - Printable.bottom()));
  Placed.LaidAgain = true;
  return Placed;
}

double PrintMm(int Pixels, int PhotoDpi, int SheetDpi) {
  return Pixels * MmPerInch / (PhotoDpi > 0 ? PhotoDpi : SheetDpi);
}

TSheetLayout LayOutSheet(const TSheetRequest &Request, double PhotoWidthMm, double PhotoHeightMm) {
  TSheetLayout Layout;
  Layout.Dpi = Request.Dpi;
  Layout.Paper =
      QSize(Pixels(Request.PaperWidthMm, Request.Dpi), Pixels(Request.PaperHeightMm, Request.Dpi));
  // Rounded down, where the margins round up: the scissors do not need the last tenth of a
  // millimetre, and four rows of 一寸 keep to a 6寸 sheet with full margins.
  Layout.Gap = static_cast<int>(SheetGapMm * Request.Dpi / MmPerInch);
  const int Left = PixelsAtLeast(Request.MarginsMm.left(), Request.Dpi);
  const int Top = PixelsAtLeast(Request.MarginsMm.top(), Request.Dpi);
  const QSize Room =
      Layout.Paper - QSize(Left + PixelsAtLeast(Request.MarginsMm.right(), Request.Dpi),
                           Top + PixelsAtLeast(Request.MarginsMm.bottom(), Request.Dpi));
  const QSize Upright(Pixels(PhotoWidthMm, Request.Dpi), Pixels(PhotoHeightMm, Request.Dpi));
  const auto Count = [&](QSize Copy) {
    return FitCount(Room.width(), Copy.width(), Layout.Gap) *
           FitCount(Room.height(), Copy.height(), Layout.Gap);
  };
  const int AsUpright = Count(Upright);
  const int AsTurned = Count(Upright.transposed());
  Layout.Turned = AsTurned > AsUpright && AsTurned * 10 >= AsUpright * 11;
  Layout.Copy = Layout.Turned ? Upright.transposed() : Upright;
  Layout.Columns = FitCount(Room.width(), Layout.Copy.width(), Layout.Gap);
  Layout.Rows = FitCount(Room.height(), Layout.Copy.height(), Layout.Gap);
  int Wanted = Layout.Columns * Layout.Rows;
  if (Request.Copies > 0 && Request.Copies < Wanted) {
    Wanted = Request.Copies;
    // Fewer copies keep the columns and take only the rows they need.
    Layout.Rows = (Wanted + Layout.Columns - 1) / Layout.Columns;
  }
  const int BlockWidth = Layout.Columns * (Layout.Copy.width() + Layout.Gap) - Layout.Gap;
  const int BlockHeight = Layout.Rows * (Layout.Copy.height() + Layout.Gap) - Layout.Gap;
  const QPoint Origin(Left + (Room.width() - BlockWidth) / 2,
                      Top + (Room.height() - BlockHeight) / 2);
  for (int I = 0; I < Wanted; ++I) {
    const int Column = I % Layout.Columns;
    const int Row = I / Layout.Columns;
    Layout.Cells.emplace_back(Origin + QPoint(Column * (Layout.Copy.width() + Layout.Gap),
                                              Row * (Layout.Copy.height() + Layout.Gap)),
                              Layout.Copy);
  }
  return Layout;
}

QImage RenderSheet(const TSheetLayout &Layout, std::span<const QImage> Copies, bool CutLines) {
  QImage Sheet(Layout.Paper, QImage::Format_RGB888);
  if (Sheet.isNull()) {
    throw std::bad_alloc();
  }
  Sheet.fill(Qt::white);
  QPainter Painter(&Sheet);
  if (CutLines) {
    // One pixel outside each copy, across the paper, so a cut along it keeps every pixel.
    Painter.setPen(QColor::fromRgb(CutLineColour));
    for (const QRect &Cell : Layout.Cells) {
      const int Left = Cell.left() - 1;
      const int Right = Cell.right() + 1;
      const int Top = Cell.top() - 1;
      const int Bottom = Cell.bottom() + 1;
      Painter.drawLine(Left, 0, Left, Sheet.height() - 1);
      Painter.drawLine(Right, 0, Right, Sheet.height() - 1);
      Painter.drawLine(0, Top, Sheet.width() - 1, Top);
      Painter.drawLine(0, Bottom, Sheet.width() - 1, Bottom);
    }
  }
  // One scaled and turned picture per distinct photo, not one per cell.
  qint64 LastKey = 0;
  QImage Placed;
  for (std::size_t I = 0; I < Layout.Cells.size() && I < Copies.size(); ++I) {
    const QImage &Photo = Copies[I];
    if (Photo.isNull()) {
      continue;
    }
    if (Placed.isNull() || Photo.cacheKey() != LastKey) {
      Placed = Layout.Turned ? Photo.transformed(QTransform().rotate(90)) : Photo;
      if (Placed.size() != Layout.Copy) {
        Placed = Placed.scaled(Layout.Copy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
      LastKey = Photo.cacheKey();
    }
    Painter.drawImage(Layout.Cells[I].topLeft(), Placed);
  }
  return Sheet;
}

} // namespace quadrel
