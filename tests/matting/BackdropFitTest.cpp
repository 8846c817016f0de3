// SPDX-License-Identifier: GPL-3.0-or-later
#include "Matte.h"
#include "MatteScenes.h"

#include <gtest/gtest.h>

namespace quadrel::test {
namespace {

struct TPlainCase {
  const char *Name;
  TBackdropKind Kind;
  TMatteOutcome Expected;
};

class Plainness : public ::testing::TestWithParam<TPlainCase> {};

TEST_P(Plainness, DecidesWhetherTheBackdropIsReplaced) {
  const TPlainCase &Case = GetParam();
  const TMatteScene Scene = MakeScene(600, 800, Case.Kind);
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, 0xffffffff});
  EXPECT_EQ(Matte.Outcome, Case.Expected)
      << "noise " << Matte.Backdrop.Noise << " outliers " << Matte.Backdrop.OutlierShare
      << " range " << Matte.Backdrop.Range;
  if (Case.Expected != TMatteOutcome::Replaced) {
    EXPECT_TRUE(Matte.Composite.isNull());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Backdrops, Plainness,
    ::testing::Values(TPlainCase{"white", TBackdropKind::White, TMatteOutcome::Replaced},
                      TPlainCase{"gradient", TBackdropKind::GreyGradient, TMatteOutcome::Replaced},
                      TPlainCase{"vignette", TBackdropKind::BlueVignette, TMatteOutcome::Replaced},
                      TPlainCase{"strong_gradient", TBackdropKind::StrongGradient,
                                 TMatteOutcome::NotPlain},
                      TPlainCase{"flag", TBackdropKind::Flag, TMatteOutcome::NotPlain},
                      TPlainCase{"bookcase", TBackdropKind::Bookcase, TMatteOutcome::NotPlain}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace quadrel::test
