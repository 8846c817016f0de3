// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "MatteSetup.h"
#include "PortraitFixtures.h"

#include <gtest/gtest.h>

namespace quadrel::test {
namespace {

struct TPortraitCase {
  const char *Name;
  TPortrait (*Portrait)();
  bool WithModel;
  TMatteOutcome Expected;
};

class PortraitBackdrop : public ::testing::TestWithParam<TPortraitCase> {};

// The astronaut's mottled studio backdrop is plain around her head; Grace Hopper's flag is
// right behind hers, and only the matting network takes her off it.
TEST_P(PortraitBackdrop, IsReplacedWhenPlainAroundTheHeadOrWithTheNetwork) {
  const TPortraitCase &Case = GetParam();
  const TPortrait Portrait = Case.Portrait();
  TAutoFramer Framer(std::make_shared<TFaceModels>());
  // The program's default frame: on these small photos a 358 x 441 crop would take in the
  // flags and the model at their sides.
  const TFrameResult Placed = Framer.Place(Portrait.Path, 160, 200, TPlacementRule::Head);
  ASSERT_TRUE(Placed.Placed) << Placed.Error.toStdString();
  const QImage Photo = ReadPhoto(Portrait.Path).convertToFormat(QImage::Format_RGB32);
  TMatteRequest Request =
      RequestForView(Placed, Photo.size(), Photo.size(), QSize(160, 200), BlueBackground);
  if (Case.WithModel && Request.Model == nullptr) {
    GTEST_SKIP() << "this build has no matting model";
  }
  if (!Case.WithModel) {
    Request.Model = nullptr;
  }
  const TMatte Matte = ReplaceBackground(Photo, Request);
  EXPECT_EQ(Matte.Outcome, Case.Expected)
      << "noise " << Matte.Backdrop.Noise << " outliers " << Matte.Backdrop.OutlierShare
      << " range " << Matte.Backdrop.Range;
}

INSTANTIATE_TEST_SUITE_P(
    Portraits, PortraitBackdrop,
    ::testing::Values(TPortraitCase{"astronaut", Astronaut, false, TMatteOutcome::Replaced},
                      TPortraitCase{"grace_hopper", GraceHopper, false, TMatteOutcome::NotPlain},
                      TPortraitCase{"astronaut_model", Astronaut, true, TMatteOutcome::Replaced},
                      TPortraitCase{"grace_hopper_model", GraceHopper, true,
                                    TMatteOutcome::Replaced}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace quadrel::test
