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
