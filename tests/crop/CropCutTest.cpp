// SPDX-License-Identifier: GPL-3.0-or-later
#include "CropCut.h"

#include "kelerror.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

// Every pixel tells where it was: red is its column, green its row.
QImage Numbered(int Width, int Height) {
  QImage View(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      View.setPixel(X, Y, qRgb(X, Y, 7));
    }
  }
  return View;
}

constexpr QRgb White = 0xFFFFFFFF;

// The view pixel a crop pixel should hold, worked out apart from the code under test.
QRgb Expected(const QImage &View, const TCropFrame &F, int Width, int Height, int X, int Y) {
  const long long SX = F.Left + (static_cast<long long>(F.Right - F.Left) * X) / Width;
  const long long SY = F.Top + (static_cast<long long>(F.Bottom - F.Top) * Y) / Height;
  if (SX < 0 || SY < 0 || SX >= View.width() || SY >= View.height()) {
    return White;
  }
  return View.pixel(static_cast<int>(SX), static_cast<int>(SY));
}

TEST(CropCut, EachOutputPixelTakesTheViewPixelItMapsOntoOrWhite) {
  const QImage View = Numbered(120, 90);
  const struct {
    const char *Name;
    TCropFrame Frame;
    int Width;
    int Height;
    bool AnyPhotoPixel;
    double OffViewShare;
  } Cases[] = {
      {"inside, one to one", {10, 20, 50, 60}, 40, 40, true, 0.0},
      {"off the left and top", {-15, -5, 25, 35}, 40, 40, true, 1 - 25.0 * 35 / 1600},
      {"off the right and bottom", {100, 70, 140, 110}, 40, 40, true, 0.75},
      {"larger than the view", {-10, -10, 130, 100}, 140, 100, true, 1 - 120.0 * 81 / 14000},
      {"stretched: every other column", {0, 0, 80, 40}, 40, 40, true, 0.0},
      {"squeezed: columns repeat", {5, 5, 25, 25}, 60, 60, true, 0.0},
      {"wholly off", {121, 0, 161, 40}, 40, 40, false, 1.0},
      {"one pixel on", {119, 89, 159, 129}, 40, 40, true, 1 - 1.0 / 1600},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const TCrop Crop = CutCrop(View, QPoint(0, 0), C.Frame, C.Width, C.Height);
    ASSERT_EQ(Crop.Picture.size(), QSize(C.Width, C.Height));
    EXPECT_EQ(Crop.Picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(Crop.AnyPhotoPixel, C.AnyPhotoPixel);
    EXPECT_NEAR(Crop.OffViewShare, C.OffViewShare, 1e-9);
    int Wrong = 0;
    for (int Y = 0; Y < C.Height; ++Y) {
      for (int X = 0; X < C.Width; ++X) {
        Wrong += Crop.Picture.pixel(X, Y) != Expected(View, C.Frame, C.Width, C.Height, X, Y);
      }
    }
    EXPECT_EQ(Wrong, 0);
  }
}

TEST(CropCut, APartOfTheViewAtItsOriginCutsAsTheWholeView) {
  const QImage View = Numbered(120, 90);
  const TCropFrame Frame{-15, 40, 45, 120};
  const QImage Part = View.copy(0, 40, 45, 50);
  const TCrop Whole = CutCrop(View, QPoint(0, 0), Frame, 60, 80);
  const TCrop FromPart = CutCrop(Part, QPoint(0, 40), Frame, 60, 80);
  EXPECT_EQ(FromPart.Picture, Whole.Picture);
  EXPECT_TRUE(FromPart.AnyPhotoPixel);
}

TEST(CropCut, SidesOutsideTheLimitsAreRefusedBeforeAnythingIsAllocated) {
  const QImage View = Numbered(10, 10);
  for (const QSize Size :
       {QSize(0, 10), QSize(10, -1), QSize(MaxCropSide + 1, 10), QSize(10, 2'000'000'000)}) {
    try {
      CutCrop(View, QPoint(0, 0), {0, 0, 10, 10}, Size.width(), Size.height());
      ADD_FAILURE() << Size.width() << " x " << Size.height();
    } catch (const EKelError &Error) {
      EXPECT_EQ(Error.Message(), QStringLiteral("图片的宽和高必须在 1 到 16384 像素之间"));
    }
  }
}

} // namespace
} // namespace quadrel
