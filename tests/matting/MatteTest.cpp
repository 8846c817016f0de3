// SPDX-License-Identifier: GPL-3.0-or-later
#include "Matte.h"

#include "FaceRegion.h"
#include "MatteScenes.h"

#include <gtest/gtest.h>

namespace quadrel::test {
namespace {

struct TSceneCase {
  const char *Name;
  TBackdropKind Kind;
  QRgb Colour;
};

class MatteOnPlainBackdrop : public ::testing::TestWithParam<TSceneCase> {
protected:
  // 2 MP: big enough for 1 px strands to be a small share of the hair, quick enough for CI.
  static constexpr int Width = 1224;
  static constexpr int Height = 1632;
};

TEST_P(MatteOnPlainBackdrop, MeetsTheErrorBoundsAndKeepsTheFace) {
  const TSceneCase &Case = GetParam();
  const TMatteScene Scene = MakeScene(Width, Height, Case.Kind);
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Case.Colour});
  ASSERT_EQ(Matte.Outcome, TMatteOutcome::Replaced)
      << "noise " << Matte.Backdrop.Noise << " outliers " << Matte.Backdrop.OutlierShare
      << " range " << Matte.Backdrop.Range;
  const TMatteScore S = Score(Scene, Matte, Case.Colour);
  EXPECT_LE(S.PhotoError, 0.01);
  EXPECT_LE(S.CropError, 0.01);
  EXPECT_LE(S.BandError, 0.08);
  EXPECT_EQ(S.StrayPixels, 0);

  const std::vector<unsigned char> Face = TFaceRegion(Scene.FacePoints).Inside(Scene.Photo.size());
  long Changed = 0, Inside = 0, OffColour = 0;
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Width + X;
      const QRgb Got = Matte.Composite.pixel(X, Y);
      if (Face[I]) {
        ++Inside;
        Changed += Got != Scene.Photo.pixel(X, Y);
      }
      if (Scene.Alpha[I] == 0.0f && Matte.Trimap[I] == tmBackground) {
        OffColour += Got != (Case.Colour | 0xff000000u);
      }
    }
  }
  EXPECT_GT(Inside, 10000);
  EXPECT_EQ(Changed, 0) << "face pixels changed";
  EXPECT_EQ(OffColour, 0) << "backdrop pixels not on the new colour";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, MatteOnPlainBackdrop,
    ::testing::Values(TSceneCase{"white_on_blue", TBackdropKind::White, 0xff438edb},
                      TSceneCase{"grey_gradient_on_white", TBackdropKind::GreyGradient, 0xffffffff},
                      TSceneCase{"blue_vignette_on_red", TBackdropKind::BlueVignette, 0xffff0000}),
    [](const auto &Info) { return std::string(Info.param.Name); });

struct TStrandCase {
  const char *Name;
  int Width;
  int Height;
  TBackdropKind Kind;
  QRgb Colour;
};

class FlyawayStrands : public ::testing::TestWithParam<TStrandCase> {};

// Fine strands over a light backdrop put on a dark colour: each keeps its own colour, with no
// light fringe of the old backdrop along it.
TEST_P(FlyawayStrands, KeepTheirOwnColourOnADarkColour) {
  const TStrandCase &Case = GetParam();
  const TMatteScene Scene = MakeScene(Case.Width, Case.Height, Case.Kind);
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Case.Colour});
  ASSERT_EQ(Matte.Outcome, TMatteOutcome::Replaced);
  const QRectF Face = TFaceRegion(Scene.FacePoints).Bounds();
  long Edge = 0;
  long Light = 0;
  double Off = 0.0;
  for (int Y = 0; Y < static_cast<int>(Face.top()); ++Y) {
    for (int X = 0; X < Scene.Photo.width(); ++X) {
      const float A = Scene.Alpha[static_cast<std::size_t>(Y) * Scene.Photo.width() + X];
      if (A <= 0.05f || A >= 0.95f) {
        continue;
      }
      const QRgb F = Scene.Foreground.pixel(X, Y);
      const QRgb Got = Matte.Composite.pixel(X, Y);
      const auto Exact = [&](int FC, int NC) { return A * FC + (1.0f - A) * NC; };
      const double ExactGrey = 0.299 * Exact(qRed(F), qRed(Case.Colour)) +
                               0.587 * Exact(qGreen(F), qGreen(Case.Colour)) +
                               0.114 * Exact(qBlue(F), qBlue(Case.Colour));
      const double Difference = qGray(Got) - ExactGrey;
      ++Edge;
      Off += std::abs(Difference);
      Light += Difference > 40.0;
    }
  }
  ASSERT_GT(Edge, 500);
  EXPECT_LE(Off / static_cast<double>(Edge), 10.0)
      << "mean grey difference from the exact composite";
  // A fringe shows as a line along the strands; a few scattered pixels do not.
  EXPECT_LE(static_cast<double>(Light), 0.02 * static_cast<double>(Edge))
      << Light << " of " << Edge << " edge pixels lighter by more than 40 levels";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, FlyawayStrands,
    ::testing::Values(
        TStrandCase{"white_on_navy", 1224, 1632, TBackdropKind::White, 0xff1e2a44},
        TStrandCase{"white_on_black", 1224, 1632, TBackdropKind::White, 0xff000000},
        TStrandCase{"blue_vignette_on_navy", 1224, 1632, TBackdropKind::BlueVignette, 0xff1e2a44},
        // Strands of one or two pixels on a photo a tenth the size: crossing ones enclose gaps.
        TStrandCase{"small_white_on_navy", 480, 640, TBackdropKind::White, 0xff1e2a44}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// A highlight just above the brows as bright as the sheet behind: enclosed by the person, so it
// is skin, not a gap showing the backdrop.
TEST(Matte, AForeheadHighlightTheBackdropsColourKeepsItsPixels) {
  TMatteScene Scene = MakeScene(600, 800, TBackdropKind::White);
  const QRectF Face = TFaceRegion(Scene.FacePoints).Bounds();
  const QRect Highlight(static_cast<int>(Face.center().x()) - 5,
                        static_cast<int>(Face.top() - 0.05 * Face.height()) - 3, 10, 6);
  for (int Y = Highlight.top(); Y <= Highlight.bottom(); ++Y) {
    for (int X = Highlight.left(); X <= Highlight.right(); ++X) {
      Scene.Photo.setPixel(X, Y, qRgb(236, 236, 232));
    }
  }
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, 0xff438edb});
  ASSERT_EQ(Matte.Outcome, TMatteOutcome::Replaced);
  for (int Y = Highlight.top(); Y <= Highlight.bottom(); ++Y) {
    for (int X = Highlight.left(); X <= Highlight.right(); ++X) {
      EXPECT_EQ(Matte.Composite.pixel(X, Y), Scene.Photo.pixel(X, Y)) << X << ", " << Y;
    }
  }
}

TEST(Matte, WithoutAFaceNothingIsReplaced) {
  const TMatteScene Scene = MakeScene(300, 400, TBackdropKind::White);
  for (const std::vector<QPointF> &Points :
       {std::vector<QPointF>{}, std::vector<QPointF>{{150, 150}, {160, 160}},
        std::vector<QPointF>{{150, 150}, {160, 160}, {170, 170}}}) {
    const TMatte Matte = ReplaceBackground(Scene.Photo, {Scene.CropArea, Points, 0xff438edb});
    EXPECT_EQ(Matte.Outcome, TMatteOutcome::NoFace) << Points.size() << " points";
    EXPECT_TRUE(Matte.Composite.isNull());
  }
}

TEST(Matte, ACropOffTheImageFindsNoBackdrop) {
  const TMatteScene Scene = MakeScene(300, 400, TBackdropKind::White);
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {QRect(1000, 1000, 50, 50), Scene.FacePoints, 0xff438edb});
  EXPECT_EQ(Matte.Outcome, TMatteOutcome::NotPlain);
}

} // namespace
} // namespace quadrel::test
