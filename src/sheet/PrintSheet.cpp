// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrintSheet.h"

#include <QPainter>
#include <QTransform>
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

double PrintMm(int Pixels, int PhotoDpi, int SheetDpi) {
  return Pixels * MmPerInch / (PhotoDpi > 0 ? PhotoDpi : SheetDpi);
}

TSheetLayout LayOutSheet(const TSheetRequest &Request, double PhotoWidthMm, double PhotoHeightMm) {
  TSheetLayout Layout;
  Layout.Dpi = Request.Dpi;
  Layout.Paper =
      QSize(Pixels(Request.PaperWidthMm, Request.Dpi), Pixels(Request.PaperHeightMm, Request.Dpi));
  Layout.Gap = Pixels(SheetGapMm, Request.Dpi);
  const int Margin = Pixels(SheetMarginMm, Request.Dpi);
  const QSize Room = Layout.Paper - QSize(2 * Margin, 2 * Margin);
  const QSize Upright(Pixels(PhotoWidthMm, Request.Dpi), Pixels(PhotoHeightMm, Request.Dpi));
  const auto Count = [&](QSize Copy) {
    return FitCount(Room.width(), Copy.width(), Layout.Gap) *
           FitCount(Room.height(), Copy.height(), Layout.Gap);
  };
  Layout.Turned = Count(Upright.transposed()) > Count(Upright);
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
  const QPoint Origin((Layout.Paper.width() - BlockWidth) / 2,
                      (Layout.Paper.height() - BlockHeight) / 2);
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
