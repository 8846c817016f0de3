// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothAnalyzer.h"

#include "BoothScenes.h"

#include <QLineF>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

using test::SceneFrame;
using test::TScene;

// Runs the analyzer on frames drawn from the sample portrait and checks the advice given, the
// guide's lines and how a moving face is followed. Read turns a frame into a face reading and
// carries what it found from one frame to the next; Judge turns a reading and a target size into
// guidance, so a test can alter a reading between the two. Each test makes its own analyzer, since
// one used before might still follow an earlier face. The grey reduction is tested apart, without
// models.
class BoothAnalyzerTest : public testing::Test {
protected:
  static void SetUpTestSuite() { Models = std::make_shared<TFaceModels>(); }
  static void TearDownTestSuite() { Models.reset(); }
  static std::shared_ptr<TFaceModels> Models;
};

std::shared_ptr<TFaceModels> BoothAnalyzerTest::Models;

// Scene names just what differs from a good frame; the rest keeps the defaults, which on their own
// give Hold.
struct TGuidanceCase {
  const char *What;
  TScene Scene;
  TGuidance Expected;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show raw bytes.
void PrintTo(const TGuidanceCase &Case, std::ostream *Out) {
  *Out << Case.What;
}

class BoothGuidanceTest : public BoothAnalyzerTest,
                          public testing::WithParamInterface<TGuidanceCase> {};

TEST_P(BoothGuidanceTest, AFrameFailingOneThingIsToldThatThing) {
  const TGuidanceCase &Case = GetParam();
  TBoothAnalyzer Analyzer(Models);
  const TBoothReading Reading = Judge(Analyzer.Read(SceneFrame(Case.Scene)), TBoothTarget{});
  // The texts are compared so that a failure reads in words.
  EXPECT_EQ(GuidanceText(Reading.Guidance), GuidanceText(Case.Expected));
}

// TwoFaces has the same 0.7 scale as TooSmall yet expects Several, so a second face outranks the
// distance. The names become part of the test names: letters, digits and underscores, each used
// once.
INSTANTIATE_TEST_SUITE_P(
    Scenes, BoothGuidanceTest,
    testing::Values(TGuidanceCase{"Good", {}, TGuidance::Hold},
                    TGuidanceCase{"TooSmall", {.Scale = 0.7}, TGuidance::Closer},
                    TGuidanceCase{"TooLarge", {.Scale = 1.6}, TGuidance::Farther},
                    // The picture as the camera sees it: on its left stands a person who is to
                    // their own right.
                    TGuidanceCase{"OnThePicturesLeft", {.Shift = -0.25}, TGuidance::Left},
                    TGuidanceCase{"OnThePicturesRight", {.Shift = 0.25}, TGuidance::Right},
                    // Her eye line already falls 2.7° the other way: turned 10° it is 12.7°.
                    TGuidanceCase{"Turned10Degrees", {.Degrees = -10}, TGuidance::Straighten},
                    TGuidanceCase{"Dark", {.Light = 0.3}, TGuidance::TooDark},
                    TGuidanceCase{"Bright", {.Light = 2.0}, TGuidance::TooBright},
                    TGuidanceCase{"TwoFaces", {.Scale = 0.7, .Copies = 2}, TGuidance::Several},
                    TGuidanceCase{"NoOne", {.Copies = 0}, TGuidance::NoFace}),
    [](const testing::TestParamInfo<TGuidanceCase> &Info) { return Info.param.What; });

TEST_F(BoothAnalyzerTest, TheGuideLiesOverTheFaceAsPlacementPutsIt) {
  TBoothAnalyzer Analyzer(Models);
  const TFaceReading Face = Analyzer.Read(SceneFrame({}));
  ASSERT_TRUE(Face.Found);
  for (const TPlacementRule Rule :
       {TPlacementRule::Head, TPlacementRule::Ga461, TPlacementRule::Icao, TPlacementRule::Us}) {
    // The same reading is judged by each rule, so only the rule can move the guide.
    const TBoothReading Reading = Judge(Face, {358, 441, Rule});
    const TGuide &Guide = Reading.Guide;
    ASSERT_TRUE(Guide.Shown);
    EXPECT_TRUE(QRectF(0, 0, 1280, 720).contains(Guide.Frame));
    EXPECT_NEAR(Guide.Frame.width() / Guide.Frame.height(), 358.0 / 441.0, 0.01);
    EXPECT_NEAR(Guide.Frame.center().x(), Reading.FaceAt.x(), 2.0);
    // Y grows downwards, so from the frame's top to its bottom the values must rise.
    EXPECT_LT(Guide.Frame.top(), Guide.Crown);
    EXPECT_LT(Guide.Crown, Guide.EyeLine);
    EXPECT_LT(Guide.EyeLine, Guide.Chin);
    EXPECT_LT(Guide.Chin, Guide.Frame.bottom());
  }
}

TEST_F(BoothAnalyzerTest, AFaceTurnedAwayIsAskedToLookAhead) {
  TBoothAnalyzer Analyzer(Models);
  TFaceReading Face = Analyzer.Read(SceneFrame({}));
  ASSERT_TRUE(Face.Landmarks);
  EXPECT_LT(std::abs(YawShare(*Face.Landmarks)), 0.1);
  // The nose moved a third of the face's width towards one ear, as a head turned away shows it.
  TLandmarks &P = *Face.Landmarks;
  P[30].rx() += (P[16].x() - P[0].x()) / 3.0;
  // The rest of the reading is still that of a good frame, so the moved nose alone must bring this
  // advice.
  EXPECT_EQ(Judge(Face, {}).Guidance, TGuidance::LookAhead);
}

TEST_F(BoothAnalyzerTest, AMovingFaceIsFollowedBetweenSearchesAndItsLeavingSeen) {
  TBoothAnalyzer Analyzer(Models);
  int Frames = 0;
  // A tenth of the eye distance, as the framing tests hold the landmarks to on this portrait.
  const double Tolerance = 0.1 * QLineF(test::PortraitLeftEye, test::PortraitRightEye).length();
  // A step is 0.01 × 1280 = 12.8 pixels, more than the tolerance of about 8.4, so an eye left
  // where the last frame had it fails.
  for (double Shift = -0.2; Shift <= 0.2; Shift += 0.01, ++Frames) {
    const TScene Scene{.Shift = Shift};
    const TFaceReading Followed = Analyzer.Read(SceneFrame(Scene));
    ASSERT_TRUE(Followed.Found) << Shift;
    const QPointF Eye = test::ScenePoint(Scene, test::PortraitLeftEye);
    const QPointF Chin = test::ScenePoint(Scene, test::PortraitChin);
    EXPECT_LT(QLineF(Followed.Face.LeftEye, Eye).length(), Tolerance) << Shift;
    EXPECT_LT(std::abs(Followed.Face.Chin.y() - Chin.y()), Tolerance) << Shift;
  }
  // The division rounds down; the one added allows for the search a started round needs.
  EXPECT_LE(Analyzer.Searches(), Frames / BoothFollowFrames + 1);

  int Until = 0;
  // A followed face may be reported a while after it has gone, but for no more than
  // BoothFollowFrames frames. The ASSERT also keeps the loop from running on for good.
  while (Analyzer.Read(test::EmptyFrame()).Found) {
    ASSERT_LE(++Until, BoothFollowFrames);
  }
}

TEST(GreyFrameTest, AveragesByAWholeFactorWithinTheLongSide) {
  QImage Frame(1280, 720, QImage::Format_RGB888);
  Frame.fill(QColor(200, 100, 50));
  Frame.setPixelColor(0, 0, QColor(0, 0, 0));
  const TGrayPicture Grey = GreyFrame(Frame, 640);
  EXPECT_EQ(Grey.Width, 640);
  EXPECT_EQ(Grey.Height, 360);
  EXPECT_EQ(Grey.ToPhotoX, 2.0);
  // BT.601: 0.299 R + 0.587 G + 0.114 B.
  const int Luma = qRound(0.299 * 200 + 0.587 * 100 + 0.114 * 50);
  EXPECT_NEAR(Grey.Pixels[1], Luma, 1);
  // One of the four pixels averaged is black: 124 × 3 / 4 = 93.
  EXPECT_NEAR(Grey.Pixels[0], Luma * 0.75, 1);
  // 641 is just over the limit, so the factor goes up to 2 and the odd column is dropped: 320. A
  // null image gives an empty picture.
  EXPECT_EQ(GreyFrame(QImage(641, 10, QImage::Format_RGB32), 640).Width, 320);
  EXPECT_EQ(GreyFrame(QImage(), 640).Width, 0);
}

} // namespace
} // namespace quadrel
