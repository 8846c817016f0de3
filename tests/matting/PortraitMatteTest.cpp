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
  TMatteOutcome Expected;
};

class PortraitBackdrop : public ::testing::TestWithParam<TPortraitCase> {};

// The astronaut's mottled studio backdrop is plain around her head; Grace Hopper's flag is
// right behind hers.
TEST_P(PortraitBackdrop, IsReplacedOnlyWhenPlainAroundTheHead) {
  const TPortraitCase &Case = GetParam();
  const TPortrait Portrait = Case.Portrait();
  TAutoFramer Framer(std::make_shared<TFaceModels>());
  // The program's default frame: on these small photos a 358 x 441 crop would take in the
  // flags and the model at their sides.
  const TFrameResult Placed = Framer.Place(Portrait.Path, 160, 200, TPlacementRule::Head);
  ASSERT_TRUE(Placed.Placed) << Placed.Error.toStdString();
  const QImage Photo = ReadPhoto(Portrait.Path).convertToFormat(QImage::Format_RGB32);
  const TMatteRequest Request =
      RequestForView(Placed, Photo.size(), Photo.size(), QSize(160, 200), BlueBackground);
  const TMatte Matte = ReplaceBackground(Photo, Request);
  EXPECT_EQ(Matte.Outcome, Case.Expected)
      << "noise " << Matte.Backdrop.Noise << " outliers " << Matte.Backdrop.OutlierShare
      << " range " << Matte.Backdrop.Range;
}

INSTANTIATE_TEST_SUITE_P(
    Portraits, PortraitBackdrop,
    ::testing::Values(TPortraitCase{"astronaut", Astronaut, TMatteOutcome::Replaced},
                      TPortraitCase{"grace_hopper", GraceHopper, TMatteOutcome::NotPlain}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace quadrel::test
