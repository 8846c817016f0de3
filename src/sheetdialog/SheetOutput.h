// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's print sheet, drawn, written and printed without widgets: the copies are the
// crop's own pixels at their print size, the file is a baseline JPEG with the sheet's density,
// and the print puts every pixel at 1/density inch on paper of the sheet's size.

#include "PrintSheet.h"
#include "kelSafeWrite.h"

#include <QImage>
#include <QString>
#include <array>

class QPrinter;

namespace quadrel {

class TTrash;

// 300 dpi is what the photo labs print at; 254 dpi is 10 pixels a millimetre.
inline constexpr std::array<int, 2> SheetDensities = {300, 254};

// The sides a paper of one's own may take, in millimetres: up to A3's long side (ISO 216),
// about 75 MB at 300 dpi.
inline constexpr double MinPaperMm = 20;
inline constexpr double MaxPaperMm = 420;

struct TSheetSource {
  QImage Crop;      // the pixels a save would encode
  int CropDpi = 0;  // its preset's density; 0: the copies print at the sheet's
  int Quality = 90; // the save quality the file is written at
};

// Where Source's copies go on Request's paper.
TSheetLayout LayOutCopies(const TSheetRequest &Request, const TSheetSource &Source);
// One copy's print size on the paper, for the dialog to tell.
QSizeF CopyMm(const TSheetRequest &Request, const TSheetSource &Source);

// The sheet with a copy in every cell. Throws std::bad_alloc.
QImage RenderCopies(const TSheetLayout &Layout, const TSheetSource &Source, bool CutLines);

// Writes Sheet as a save writes a crop: atomically, a replaced file kept in Trash. Throws
// EKelError with the file untouched.
TReplaceReport WriteSheet(const QImage &Sheet, int Dpi, int Quality, const QString &FileName,
                          const TTrash *Trash);
// What the status line says of a sheet of Pixels written.
QString SheetWrittenText(const QString &FileName, QSize Pixels, int Dpi,
                         const TReplaceReport &Report);

// Request's paper, the whole of it, before the print dialog shows it.
void SetUpPrinter(QPrinter &Printer, const TSheetRequest &Request);

struct TPrintPlan {
  TSheetLayout Layout; // the copies as they print
  QPointF CornerMm;    // the sheet's corner from the page's
  QString Note;        // what the user is told before the job goes; empty: nothing to tell
};

// After the print dialog, whose page setup puts the printer's own paper in place of the sheet's:
// the sheet's paper again, the whole page, and where the copies go on what the printer took.
// Throws EKelError when not one copy can be printed.
TPrintPlan PlanPrint(QPrinter &Printer, const TSheetRequest &Request, const TSheetSource &Source);

// Prints Sheet at its true size, its corner CornerMm from the paper's. Returns what the status
// line says; throws EKelError when the printer refuses.
QString PrintSheetOn(QPrinter &Printer, const QImage &Sheet, int Dpi, QPointF CornerMm = {});

} // namespace quadrel
