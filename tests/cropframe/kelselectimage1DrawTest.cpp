// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameTestSupport.h"
#include "kelselectimage1.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// A 60 x 50 white canvas; the frame runs from (10, 10) to (50, 40) with its handles at the
// corners and at (30, 10), (50, 25), (30, 40) and (10, 25).
class DrawFrameTest : public testing::Test {
protected:
  // The image format has no alpha channel, so pixels read back as opaque colours and compare equal
  // to the plain Qt ones. GetFrame hands the tests a record they can alter without touching the
  // selector.
  DrawFrameTest() : Image(60, 50, QImage::Format_RGB32) {
    Image.fill(Qt::white);
    Selector.SetFrameRect(10, 10, 40, 30);
    Selector.GetFrame(Frame);
  }

  QColor At(int X, int Y) const { return Image.pixelColor(X, Y); }

  QImage Image;
  Tkelselectbmp Selector{false, false};
  TSelectFrame Frame;
};

TEST_F(DrawFrameTest, DrawsABlackOutlineAndRedHandles) {
  {
    // The inner block ends the painter before the pixels are read.
    QPainter Canvas(&Image);
    Selector.DrawFrame(Frame, Canvas);
  }
  struct Probe {
    const char *Name;
    int X, Y;
    QColor Expected;
  };
  // The pen is two pixels wide, so the edge at y = 10 covers rows 9 and 10. The outline probes sit
  // between handles, where no circle can paint over them.
  const Probe Probes[] = {
      {"top edge between handles", 20, 9, Qt::black},
      {"top edge between handles, second pixel row", 20, 10, Qt::black},
      {"bottom edge between handles", 40, 40, Qt::black},
      {"left edge between handles", 9, 33, Qt::black},
      {"right edge between handles", 50, 17, Qt::black},
      {"left of the top-middle handle circle", 25, 12, Qt::red},
      {"right of the top-middle handle circle", 35, 8, Qt::red},
      {"below the bottom-right handle circle", 50, 45, Qt::red},
      {"inside the frame, clear of lines", 30, 25, Qt::white},
      {"outside the frame, clear of circles", 2, 2, Qt::white},
  };
  for (const Probe &P : Probes) {
    SCOPED_TRACE(P.Name);
    EXPECT_EQ(At(P.X, P.Y), P.Expected) << At(P.X, P.Y).name().toStdString();
  }
}

TEST_F(DrawFrameTest, FillsTheHandlesWithTheCurrentBrush) {
  {
    QPainter Canvas(&Image);
    Canvas.setBrush(Qt::green);
    Selector.DrawFrame(Frame, Canvas);
    EXPECT_EQ(Canvas.brush().color(), QColor(Qt::green));
  }
  EXPECT_EQ(At(30, 12), QColor(Qt::green));
  // This is the middle of handle 8, right on the left edge. Green here means that the handles are
  // filled after the outline and cover it.
  EXPECT_EQ(At(10, 25), QColor(Qt::green));
}

TEST_F(DrawFrameTest, LeavesTheRedTwoPixelPen) {
  QPainter Canvas(&Image);
  Canvas.setPen(QPen(Qt::blue, 7, Qt::DotLine));
  // The caller's pen is not restored, so a caller who still needs it must save it beforehand.
  Selector.DrawFrame(Frame, Canvas);
  EXPECT_EQ(Canvas.pen().color(), QColor(Qt::red));
  EXPECT_EQ(Canvas.pen().widthF(), 2);
  EXPECT_EQ(Canvas.pen().style(), Qt::SolidLine);
}

TEST_F(DrawFrameTest, DrawsEvenWhenTheCanvasHadNoPen) {
  {
    QPainter Canvas(&Image);
    Canvas.setPen(Qt::NoPen);
    Selector.DrawFrame(Frame, Canvas);
  }
  EXPECT_EQ(At(20, 9), QColor(Qt::black));
  EXPECT_EQ(At(25, 12), QColor(Qt::red));
}

TEST_F(DrawFrameTest, DrawsTheRecordItIsGiven) {
  TSelectFrame Moved = Frame;
  // Only the copy is shifted. The top edge has to appear at y = 15, although the selector still
  // stores it at 10.
  for (TPoint &Point : Moved.Points) {
    Point.y += 5;
  }
  {
    QPainter Canvas(&Image);
    Selector.DrawFrame(Moved, Canvas);
  }
  EXPECT_EQ(At(20, 15), QColor(Qt::black));
  EXPECT_EQ(At(20, 8), QColor(Qt::white));
}

TEST_F(DrawFrameTest, DegenerateFramesDrawNothing) {
  struct Case {
    const char *Name;
    int Point;
    TPoint MovedTo;
  };
  // The first row gives Points[2] the x of Points[0], the second gives Points[6] the y of
  // Points[0]. Either one alone stops the drawing before the pen is changed.
  const Case Cases[] = {
      {"top-right corner above the top-left one", 2, {10, 30}},
      {"bottom-left corner beside the top-left one", 6, {30, 10}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TSelectFrame Degenerate = Frame;
    Degenerate.Points[C.Point] = C.MovedTo;
    // QImage shares its data until one side is written to, so painting on Image would leave this
    // copy unchanged.
    const QImage Before = Image;
    QPainter Canvas(&Image);
    const QPen Pen(Qt::blue, 7);
    Canvas.setPen(Pen);
    Selector.DrawFrame(Degenerate, Canvas);
    EXPECT_EQ(Canvas.pen(), Pen);
    // Painting must end before the comparison and before the next round opens another painter on
    // the same image.
    Canvas.end();
    EXPECT_EQ(Image, Before);
  }
}

TEST(DrawFrame, CollapsedNewFrameIsNotDrawn) {
  QImage Image(40, 40, QImage::Format_RGB32);
  Image.fill(Qt::white);
  const QImage Before = Image;
  Tkelselectbmp Selector(false, true);
  TSelectFrame Frame;
  // The press alone has not stretched the new frame yet, so there is no area to outline.
  ASSERT_EQ(Selector.FrameMouseDown(20, 20, ssLeft, Frame), 7);
  QPainter Canvas(&Image);
  Selector.DrawFrame(Frame, Canvas);
  Canvas.end();
  EXPECT_EQ(Image, Before);
}

} // namespace
} // namespace quadrel
