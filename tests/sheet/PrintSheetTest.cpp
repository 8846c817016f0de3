// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrintSheet.h"

#include <QColor>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// A crop whose every pixel tells where it came from: red across, green down, and a black
// corner at its top left, so a copy's place and turn show on the sheet.
QImage Marked(int Width, int Height) {
  QImage Picture(Width, Height, QImage::Format_RGB888);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      Picture.setPixel(X, Y, qRgb(X * 255 / Width, Y * 255 / Height, 128));
    }
  }
  for (int Y = 0; Y < 10; ++Y) {
    for (int X = 0; X < 10; ++X) {
      Picture.setPixel(X, Y, qRgb(0, 0, 0));
    }
  }
  return Picture;
}

bool IsWhite(const QImage &Sheet, int X, int Y) {
  return Sheet.pixel(X, Y) == qRgb(255, 255, 255);
}

TEST(LayOutSheet, CopiesGapsMarginsAndTurnsPerPaper) {
  struct TCase {
    double PaperWidthMm, PaperHeightMm;
    double WidthMm, HeightMm; // the photo's print size
    int Columns, Rows;
    bool Turned;
  };
  const TCase Cases[] = {
      {102, 152, 25, 35, 3, 4, false}, // 一寸 on 6寸: four rows even with full margins
      {102, 152, 26, 32, 3, 4, false}, // 居民身份证
      {102, 152, 35, 49, 2, 2, false}, // 二寸: turned fits as many, so upright
      {89, 127, 35, 45, 2, 2, false},  // 护照 on 5寸
      {102, 152, 50.8, 50.8, 1, 2, false},
      {210, 297, 25, 35, 7, 7, false}, // 一寸 on A4: 50 turned is not 10 % more than 49
      {210, 297, 26, 32, 7, 8, false}, // 居民身份证 on A4: 60 turned against 56
      {152, 102, 25, 35, 4, 3, true},  // 一寸 on 6寸 lying: 12 turned against 10
      {89, 127, 90, 130, 0, 0, false}, // larger than the paper
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.PaperWidthMm) + " x " + std::to_string(Case.PaperHeightMm) +
                 ", photo " + std::to_string(Case.WidthMm) + " x " + std::to_string(Case.HeightMm));
    for (const int Dpi : {300, 254}) {
      const TSheetLayout Layout = LayOutSheet({Case.PaperWidthMm, Case.PaperHeightMm, Dpi, 0, true},
                                              Case.WidthMm, Case.HeightMm);
      const double PerMm = Dpi / 25.4;
      EXPECT_EQ(Layout.Paper, QSize(std::lround(Case.PaperWidthMm * PerMm),
                                    std::lround(Case.PaperHeightMm * PerMm)));
      EXPECT_EQ(Layout.Turned, Case.Turned) << Dpi;
      EXPECT_EQ(Layout.Columns, Case.Columns) << Dpi;
      EXPECT_EQ(Layout.Rows, Case.Rows) << Dpi;
      ASSERT_EQ(Layout.Cells.size(), static_cast<std::size_t>(Case.Columns * Case.Rows));
      if (Layout.Cells.empty()) {
        continue;
      }
      const QSize Copy(std::lround(Case.WidthMm * PerMm), std::lround(Case.HeightMm * PerMm));
      EXPECT_EQ(Layout.Copy, Case.Turned ? Copy.transposed() : Copy);
      // The gap is room for scissors, within a tenth of its 2 mm.
      EXPECT_NEAR(Layout.Gap / PerMm, 2, 0.1);
      QRect All;
      for (std::size_t I = 0; I < Layout.Cells.size(); ++I) {
        const QRect &Cell = Layout.Cells[I];
        All |= Cell;
        if (I % Layout.Columns != 0) {
          EXPECT_EQ(Cell.left() - Layout.Cells[I - 1].right() - 1, Layout.Gap);
        }
        if (I >= static_cast<std::size_t>(Layout.Columns)) {
          EXPECT_EQ(Cell.top() - Layout.Cells[I - Layout.Columns].bottom() - 1, Layout.Gap);
        }
      }
      // At least 3 mm of paper at every edge, never a rounded 2.96.
      EXPECT_GE(All.left() / PerMm, 3);
      EXPECT_GE(All.top() / PerMm, 3);
      EXPECT_GE((Layout.Paper.width() - 1 - All.right()) / PerMm, 3);
      EXPECT_GE((Layout.Paper.height() - 1 - All.bottom()) / PerMm, 3);
      EXPECT_LE(std::abs(All.left() - (Layout.Paper.width() - 1 - All.right())), 1) << "centred";
      EXPECT_LE(std::abs(All.top() - (Layout.Paper.height() - 1 - All.bottom())), 1);
    }
  }
}

TEST(LayOutSheet, WiderMarginsKeepTheCopiesInsideThemCentredBetween) {
  TSheetRequest Request{102, 152, 300, 0, true};
  Request.MarginsMm = QMarginsF(6.35, 12.7, 6.35, 12.7); // a printer's hardware margins
  const TSheetLayout Layout = LayOutSheet(Request, 25, 35);
  EXPECT_EQ(Layout.Cells.size(), 9U) << "three rows where four fit at 3 mm";
  QRect All;
  for (const QRect &Cell : Layout.Cells) {
    All |= Cell;
  }
  const double PerMm = 300 / 25.4;
  EXPECT_GE(All.left() / PerMm, 6.35);
  EXPECT_GE(All.top() / PerMm, 12.7);
  EXPECT_GE((Layout.Paper.width() - 1 - All.right()) / PerMm, 6.35);
  EXPECT_GE((Layout.Paper.height() - 1 - All.bottom()) / PerMm, 12.7);

  Request.MarginsMm = QMarginsF(3, 30, 3, 3); // lopsided: the copies keep below the wide top
  const TSheetLayout Low = LayOutSheet(Request, 25, 35);
  ASSERT_EQ(Low.Cells.size(), 9U);
  const int Top = Low.Cells.front().top();
  const int Bottom = Low.Paper.height() - 1 - Low.Cells.back().bottom();
  EXPECT_GE(Top / PerMm, 30);
  EXPECT_LE(std::abs(Top - std::lround(30 * PerMm) - Bottom + std::lround(3 * PerMm)), 2);
}

TEST(LayOutSheet, AskedForFewerCopiesTakesOnlyTheRowsTheyNeed) {
  const TSheetLayout Layout = LayOutSheet({102, 152, 300, 8, true}, 25, 35);
  EXPECT_EQ(Layout.Cells.size(), 8U);
  EXPECT_EQ(Layout.Columns, 3);
  EXPECT_EQ(Layout.Rows, 3);
  EXPECT_EQ(LayOutSheet({102, 152, 300, 40, true}, 25, 35).Cells.size(), 12U) << "no more than fit";
}

TEST(RenderSheet, TheCopiesAreTheCropsPixelsWithCutLinesBetween) {
  const QImage Crop = Marked(295, 413); // 一寸 at 300 dpi: 25 x 35 mm
  for (const bool CutLines : {true, false}) {
    SCOPED_TRACE(CutLines);
    const TSheetLayout Layout =
        LayOutSheet({102, 152, 300, 0, CutLines}, PrintMm(295, 300, 300), PrintMm(413, 300, 300));
    ASSERT_EQ(Layout.Copy, Crop.size());
    const std::vector<QImage> Copies(Layout.Cells.size(), Crop);
    const QImage Sheet = RenderSheet(Layout, Copies, CutLines);
    ASSERT_EQ(Sheet.size(), QSize(1205, 1795));
    for (const QRect &Cell : Layout.Cells) {
      EXPECT_EQ(Sheet.copy(Cell), Crop) << "pixel for pixel";
      // In the gap beside the copy: a line hugging it, then white paper.
      EXPECT_EQ(Sheet.pixel(Cell.right() + 1, Cell.center().y()),
                CutLines ? CutLineColour : qRgb(255, 255, 255));
      EXPECT_TRUE(IsWhite(Sheet, Cell.right() + 2, Cell.center().y()) ||
                  Cell.right() + 2 >= Sheet.width());
      EXPECT_EQ(Sheet.pixel(Cell.center().x(), Cell.top() - 1),
                CutLines ? CutLineColour : qRgb(255, 255, 255));
    }
    EXPECT_TRUE(IsWhite(Sheet, 2, 2)) << "the lines cross, the corner stays white";
  }
}

TEST(RenderSheet, TurnedCopiesAndDensitiesOtherThanTheSheets) {
  // 一寸 on a lying 6寸 sheet lies turned: the black corner goes to the top right.
  const QImage Crop = Marked(295, 413);
  const TSheetLayout Turned = LayOutSheet({152, 102, 300, 0, false}, 25, 35);
  ASSERT_TRUE(Turned.Turned);
  const QImage Sheet = RenderSheet(Turned, std::vector<QImage>(1, Crop), false);
  const QRect First = Turned.Cells.front();
  EXPECT_EQ(Sheet.copy(First), Crop.transformed(QTransform().rotate(90)));
  EXPECT_TRUE(IsWhite(Sheet, Turned.Cells[1].center().x(), Turned.Cells[1].center().y()))
      << "cells past the copies given stay white";

  // 居民身份证 at 350 dpi is 26 x 32 mm: on a 300 dpi sheet it is shrunk to that size.
  const TSheetLayout Id =
      LayOutSheet({102, 152, 300, 1, false}, PrintMm(358, 350, 300), PrintMm(441, 350, 300));
  EXPECT_EQ(Id.Copy, QSize(307, 378));
  const QImage IdSheet = RenderSheet(Id, std::vector<QImage>(1, Marked(358, 441)), false);
  const QRect Cell = Id.Cells.front();
  EXPECT_EQ(QColor(IdSheet.pixel(Cell.topLeft() + QPoint(2, 2))), QColor(Qt::black));
  const QColor Far(IdSheet.pixel(Cell.bottomRight() - QPoint(2, 2)));
  EXPECT_GT(Far.red(), 240);
  EXPECT_GT(Far.green(), 240);
}

TEST(RenderSheet, MixedSheetsTakeAPhotoPerCell) {
  const TSheetLayout Layout = LayOutSheet({89, 127, 300, 0, false}, 25, 35);
  const QImage A = Marked(295, 413);
  QImage B = A.mirrored(true, false);
  const QImage Sheet = RenderSheet(Layout, std::vector<QImage>{A, B, A}, false);
  EXPECT_EQ(Sheet.copy(Layout.Cells[0]), A);
  EXPECT_EQ(Sheet.copy(Layout.Cells[1]), B);
  EXPECT_EQ(Sheet.copy(Layout.Cells[2]), A);
  EXPECT_TRUE(IsWhite(Sheet, Layout.Cells[3].center().x(), Layout.Cells[3].center().y()));
}

// Where a sheet lies on what a printer takes: every copy inside the printable part, each still at
// its true size, from the page's corner whenever that already keeps them there.
TEST(PlaceOnPage, FromTheCornerElseMovedElseLaidAgainInsideWhatPrints) {
  struct TCase {
    const char *What;
    double SheetWidthMm, SheetHeightMm;
    QSizeF PageMm;
    QMarginsF UnprintableMm;
    bool Moved, LaidAgain;
    std::size_t Copies; // 0: none fit
  };
  const QMarginsF Hardware(6.35, 12.7, 6.35, 12.7);
  const TCase Cases[] = {
      {"its own paper, no margins", 102, 152, {102, 152}, {}, false, false, 12},
      {"its own paper within the copies' white",
       102,
       152,
       {102, 152},
       {2, 2, 2, 2},
       false,
       false,
       12},
      {"its own paper, hardware margins", 102, 152, {102, 152}, Hardware, false, true, 9},
      {"on A4, hardware margins", 102, 152, {210, 297}, Hardware, true, false, 12},
      {"A4 on Letter: the copies end above its edge",
       210,
       297,
       {215.9, 279.4},
       {},
       false,
       false,
       49},
      {"A4 on Letter with margins",
       210,
       297,
       {215.9, 279.4},
       {6.35, 6.35, 6.35, 6.35},
       true,
       false,
       49},
      {"A4 on A5", 210, 297, {148, 210}, {}, false, true, 25},
      {"a page too small for one", 102, 152, {30, 30}, {}, false, true, 0},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TSheetRequest Request{Case.SheetWidthMm, Case.SheetHeightMm, 300, 0, true};
    const TSheetOnPage Placed = PlaceOnPage(Request, {25, 35}, Case.PageMm, Case.UnprintableMm);
    EXPECT_EQ(Placed.Moved, Case.Moved);
    EXPECT_EQ(Placed.LaidAgain, Case.LaidAgain);
    EXPECT_EQ(Placed.Request.PaperWidthMm, Case.SheetWidthMm) << "the sheet keeps its paper";
    const TSheetLayout Layout = LayOutSheet(Placed.Request, 25, 35);
    ASSERT_EQ(Layout.Cells.size(), Case.Copies);
    if (!Case.Moved) {
      EXPECT_EQ(Placed.Corner, QPointF());
    }
    const double MmPerPixel = 25.4 / 300;
    const QRectF Printable = QRectF(QPointF(), Case.PageMm).marginsRemoved(Case.UnprintableMm);
    for (const QRect &Cell : Layout.Cells) {
      const QRectF OnPage(Placed.Corner + QPointF(Cell.left(), Cell.top()) * MmPerPixel,
                          QSizeF(Cell.width(), Cell.height()) * MmPerPixel);
      EXPECT_TRUE(Printable.contains(OnPage)) << OnPage.left() << ", " << OnPage.top() << " – "
                                              << OnPage.right() << ", " << OnPage.bottom();
    }
  }
}

TEST(Papers, NamesAndTheSheetsFolder) {
  EXPECT_EQ(PaperTitle(102, 152), QStringLiteral("6寸"));
  EXPECT_EQ(PaperTitle(210, 297), QStringLiteral("A4"));
  EXPECT_EQ(PaperTitle(150, 100), QStringLiteral("150 × 100 mm"));
  EXPECT_EQ(PaperTitle(101.5, 152), QStringLiteral("101.5 × 152 mm"));
  EXPECT_EQ(SheetFolderIn(QStringLiteral("/photos")), QStringLiteral("/photos/排版"));
  EXPECT_EQ(SheetFolderIn(QStringLiteral("/")), QStringLiteral("/排版"));
}

TEST(Papers, TheListStartsWithTheDefault) {
  ASSERT_EQ(Papers().size(), 3U);
  EXPECT_EQ(Papers().front().Name, u"6寸");
  EXPECT_EQ(FindPaper(u"a4"), &Papers()[2]);
  EXPECT_EQ(FindPaper(u"7寸"), nullptr);
}

} // namespace
} // namespace quadrel
