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
    const char16_t *Paper;
    double WidthMm, HeightMm; // the photo's print size
    int Columns, Rows;
    bool Turned;
  };
  const TCase Cases[] = {
      {u"6寸", 25, 35, 3, 4, false}, // 一寸
      {u"6寸", 26, 32, 3, 4, false}, // 居民身份证
      {u"6寸", 35, 49, 2, 2, false}, // 二寸: turned fits as many, so upright
      {u"5寸", 35, 45, 2, 2, false}, // 护照
      {u"6寸", 50.8, 50.8, 1, 2, false},
      {u"A4", 25, 35, 10, 5, true},   // 一寸: 50 turned against 49 upright
      {u"5寸", 90, 130, 0, 0, false}, // larger than the paper
  };
  for (const TCase &Case : Cases) {
    const TPaper *Paper = FindPaper(Case.Paper);
    ASSERT_NE(Paper, nullptr);
    SCOPED_TRACE(QString::fromUtf16(Case.Paper).toStdString() + " " + std::to_string(Case.WidthMm));
    for (const int Dpi : {300, 254}) {
      const TSheetLayout Layout =
          LayOutSheet({Paper->WidthMm, Paper->HeightMm, Dpi, 0, true}, Case.WidthMm, Case.HeightMm);
      const double PerMm = Dpi / 25.4;
      EXPECT_EQ(Layout.Paper,
                QSize(std::lround(Paper->WidthMm * PerMm), std::lround(Paper->HeightMm * PerMm)));
      EXPECT_EQ(Layout.Turned, Case.Turned);
      EXPECT_EQ(Layout.Columns * Layout.Rows, Case.Columns * Case.Rows);
      ASSERT_EQ(Layout.Cells.size(), static_cast<std::size_t>(Case.Columns * Case.Rows));
      if (Layout.Cells.empty()) {
        continue;
      }
      const QSize Copy(std::lround(Case.WidthMm * PerMm), std::lround(Case.HeightMm * PerMm));
      EXPECT_EQ(Layout.Copy, Case.Turned ? Copy.transposed() : Copy);
      const int Gap = std::lround(2 * PerMm);
      const int Margin = std::lround(3 * PerMm);
      QRect All;
      for (std::size_t I = 0; I < Layout.Cells.size(); ++I) {
        const QRect &Cell = Layout.Cells[I];
        All |= Cell;
        if (I % Layout.Columns != 0) {
          EXPECT_EQ(Cell.left() - Layout.Cells[I - 1].right() - 1, Gap);
        }
        if (I >= static_cast<std::size_t>(Layout.Columns)) {
          EXPECT_EQ(Cell.top() - Layout.Cells[I - Layout.Columns].bottom() - 1, Gap);
        }
      }
      EXPECT_GE(All.left(), Margin);
      EXPECT_GE(All.top(), Margin);
      EXPECT_GE(Layout.Paper.width() - 1 - All.right(), Margin);
      EXPECT_GE(Layout.Paper.height() - 1 - All.bottom(), Margin);
      EXPECT_LE(std::abs(All.left() - (Layout.Paper.width() - 1 - All.right())), 1) << "centred";
      EXPECT_LE(std::abs(All.top() - (Layout.Paper.height() - 1 - All.bottom())), 1);
    }
  }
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
  // 一寸 on A4 lies turned: the black corner goes to the top right.
  const QImage Crop = Marked(295, 413);
  const TSheetLayout Turned = LayOutSheet({210, 297, 300, 0, false}, 25, 35);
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

TEST(Papers, TheListStartsWithTheDefault) {
  ASSERT_EQ(Papers().size(), 3U);
  EXPECT_EQ(Papers().front().Name, u"6寸");
  EXPECT_EQ(FindPaper(u"a4"), &Papers()[2]);
  EXPECT_EQ(FindPaper(u"7寸"), nullptr);
}

} // namespace
} // namespace quadrel
