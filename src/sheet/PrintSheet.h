// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A print sheet: as many copies of an ID photo as fit on a photo paper, at their true print
// size, for the print shop to print and the user to cut. The copies are drawn from the crop's
// own pixels; printing and writing the sheet are the callers'.

#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <span>
#include <vector>

namespace quadrel {

struct TPaper {
  QStringView Name;
  double WidthMm; // upright: the short side
  double HeightMm;
};

// 6寸 (the default), 5寸 and A4, in the order a list shows them.
std::span<const TPaper> Papers();
// The paper called Name, or nullptr.
const TPaper *FindPaper(QStringView Name);

inline constexpr double SheetGapMm = 2;    // between copies, room for the scissors
inline constexpr double SheetMarginMm = 3; // at the paper's edges, which printers do not reach

struct TSheetRequest {
  double PaperWidthMm = 102; // 6寸
  double PaperHeightMm = 152;
  int Dpi = 300;
  int Copies = 0; // 0: as many as fit
  bool CutLines = true;
  // The least white at each edge; a printer that cannot reach as far asks for more.
  QMarginsF MarginsMm{SheetMarginMm, SheetMarginMm, SheetMarginMm, SheetMarginMm};
};

struct TSheetLayout {
  QSize Paper;         // pixels at the sheet's density
  QSize Copy;          // one copy as it lies on the paper (sides traded when turned)
  bool Turned = false; // the copies lie turned a quarter, for more of them
  int Columns = 0;
  int Rows = 0;
  std::vector<QRect> Cells; // where each copy goes, row by row
  int Gap = 0;              // pixels
  int Dpi = 0;
};

// Copies of a photo PhotoWidthMm x PhotoHeightMm placed with SheetGapMm between them and at
// least Request.MarginsMm from the edges, centred between the margins, at most Request.Copies.
// They lie turned only where that fits at least 10 % more of them: a whole sheet turned for one
// copy more is harder to cut and to check. Nothing fits: no cells.
TSheetLayout LayOutSheet(const TSheetRequest &Request, double PhotoWidthMm, double PhotoHeightMm);

// Sheets are written into this subfolder of the photos' folder, or of a batch's output folder,
// so that a later batch or check of that folder never reads a sheet as a photo.
QString SheetFolderIn(const QString &Folder);

// What a paper is called: 6寸, 5寸 or A4 where it is one of them, else its sides ("150 × 100 mm").
QString PaperTitle(double WidthMm, double HeightMm);

// Where a sheet goes on the page a printer takes, in millimetres from the page's corner.
struct TSheetOnPage {
  QPointF Corner;         // the sheet's top left corner on the page
  TSheetRequest Request;  // as asked, or with margins that keep the copies printable
  bool Moved = false;     // off the page's corner, so the copies clear what cannot be printed
  bool LaidAgain = false; // the copies laid out again inside what can be printed
};

// Places Request's sheet of copies CopyMm on a page PageMm whose edges UnprintableMm the printer
// cannot reach: from the page's corner where every copy is printable, else moved just enough
// that they are, else with the copies laid out again within the printable part.
TSheetOnPage PlaceOnPage(const TSheetRequest &Request, QSizeF CopyMm, QSizeF PageMm,
                         const QMarginsF &UnprintableMm);

// A photo's print size: its pixels at its density, or at the sheet's when it has none.
double PrintMm(int Pixels, int PhotoDpi, int SheetDpi);

// The sheet in white with Copies[I] in cell I (cells past the end stay white), each scaled to its
// print size when the densities differ, and thin grey cut lines along the copies' edges when
// asked. Throws std::bad_alloc when there is no memory for the sheet.
QImage RenderSheet(const TSheetLayout &Layout, std::span<const QImage> Copies, bool CutLines);

// The grey of the cut lines.
inline constexpr QRgb CutLineColour = 0xffa0a0a0;

} // namespace quadrel
