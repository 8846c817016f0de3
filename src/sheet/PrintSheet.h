// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A print sheet: as many copies of an ID photo as fit on a photo paper, at their true print
// size, for the print shop to print and the user to cut. The copies are drawn from the crop's
// own pixels; printing and writing the sheet are the callers'.

#include <QImage>
#include <QRect>
#include <QSize>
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

struct TSheetRequest {
  double PaperWidthMm = 102; // 6寸
  double PaperHeightMm = 152;
  int Dpi = 300;
  int Copies = 0; // 0: as many as fit
  bool CutLines = true;
};

inline constexpr double SheetGapMm = 2;    // between copies, room for the scissors
inline constexpr double SheetMarginMm = 3; // at the paper's edges, which printers do not reach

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
// least SheetMarginMm from the edges, centred, upright or turned as more of them fit (upright
// on a tie), at most Request.Copies. Nothing fits: no cells.
TSheetLayout LayOutSheet(const TSheetRequest &Request, double PhotoWidthMm, double PhotoHeightMm);

// A photo's print size: its pixels at its density, or at the sheet's when it has none.
double PrintMm(int Pixels, int PhotoDpi, int SheetDpi);

// The sheet in white with Copies[I] in cell I (cells past the end stay white), each scaled to its
// print size when the densities differ, and thin grey cut lines along the copies' edges when
// asked. Throws std::bad_alloc when there is no memory for the sheet.
QImage RenderSheet(const TSheetLayout &Layout, std::span<const QImage> Copies, bool CutLines);

// The grey of the cut lines.
inline constexpr QRgb CutLineColour = 0xffa0a0a0;

} // namespace quadrel
