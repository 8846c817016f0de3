// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatteSetup.h"

#include <gtest/gtest.h>
#include <utility>

namespace quadrel {
namespace {

TEST(ParseBackground, TakesTheNamedColoursAndHexOnly) {
  const struct {
    const char *Text;
    bool Valid;
    TBackground Expected;
  } Cases[] = {
      {"keep", true, std::nullopt},  {"white", true, 0xffffffff},   {"blue", true, 0xff438edb},
      {"red", true, 0xffff0000},     {"白色", true, 0xffffffff},    {"蓝色", true, 0xff438edb},
      {"#438EDB", true, 0xff438edb}, {"#a0b1c2", true, 0xffa0b1c2}, {"", false, {}},
      {"Blue", false, {}},           {"438EDB", false, {}},         {"#438ED", false, {}},
      {"#438EDBB", false, {}},       {"#43 8ED", false, {}},        {"#+38EDB", false, {}},
      {"#GG0000", false, {}},        {"green", false, {}},
  };
  for (const auto &Case : Cases) {
    TBackground Got = 0xff123456;
    EXPECT_EQ(ParseBackground(QString::fromUtf8(Case.Text), Got), Case.Valid) << Case.Text;
    if (Case.Valid) {
      EXPECT_EQ(Got, Case.Expected) << Case.Text;
    }
  }
}

// The window's list names its colours in Chinese; the command line takes those words too.
TEST(ParseBackground, TakesTheChineseColourWords) {
  const std::pair<const char *, const char *> Words[] = {
      {"白色", "white"}, {"蓝色", "blue"}, {"红色", "red"}};
  for (const auto &[Chinese, English] : Words) {
    TBackground FromChinese;
    TBackground FromEnglish;
    ASSERT_TRUE(ParseBackground(QString::fromUtf8(Chinese), FromChinese)) << Chinese;
    ASSERT_TRUE(ParseBackground(QString::fromUtf8(English), FromEnglish));
    EXPECT_EQ(FromChinese, FromEnglish) << Chinese;
  }
  TBackground Unused;
  for (const char *Wrong : {"绿色", "蓝", "蓝色 "}) {
    EXPECT_FALSE(ParseBackground(QString::fromUtf8(Wrong), Unused)) << Wrong;
  }
}

TEST(MatteOutcomeText, NamesTheColourOrTheReason) {
  EXPECT_EQ(ColourName(0xff438edb), QStringLiteral("#438EDB"));
  EXPECT_EQ(ColourName(0xff00000a), QStringLiteral("#00000A"));
  EXPECT_EQ(MatteOutcomeText(TMatteOutcome::Replaced, 0xff438edb),
            QStringLiteral("已换为 #438EDB"));
  // Without the matting network only a plain backdrop can be replaced.
  EXPECT_EQ(MatteOutcomeText(TMatteOutcome::NotPlain, 0xff438edb),
            QStringLiteral("未安装抠图模型，只能在纯色背景上换底色"));
  EXPECT_EQ(MatteOutcomeText(TMatteOutcome::NoFace, 0xff438edb),
            QStringLiteral("未找到人脸，无法换底色"));
  EXPECT_EQ(MatteOutcomeText(TMatteOutcome::SeveralPeople, 0xff438edb),
            QStringLiteral("画面里有多个人，无法确定换谁"));
  EXPECT_EQ(MatteOutcomeText(TMatteOutcome::Unreliable, 0xff438edb),
            QStringLiteral("分不清人和背景，无法换底色"));
}

TEST(RequestForView, CarriesThePlacementIntoTheViewsPixels) {
  TFrameResult Placed;
  Placed.Placed = true;
  Placed.Zoom = 50; // the placement's view of a 4000 x 3000 photo is 2000 x 1500
  Placed.FrameLeft = 800;
  Placed.FrameTop = 300;
  Placed.FacePoints = {{2000, 1000}, {2200, 1000}, {2100, 1300}};
  Placed.OtherFaces = {{{400, 1000}, {600, 1000}, {500, 1200}}};
  const TMatteRequest Request =
      RequestForView(Placed, QSize(4000, 3000), QSize(1000, 750), QSize(358, 441), 0xffff0000);
  EXPECT_EQ(Request.CropArea, QRect(400, 150, 179, 221));
  ASSERT_EQ(Request.FacePoints.size(), 3u);
  EXPECT_EQ(Request.FacePoints[2], QPointF(525, 325));
  ASSERT_EQ(Request.OtherFaces.size(), 1u);
  EXPECT_EQ(Request.OtherFaces[0], (std::vector<QPointF>{{100, 250}, {150, 250}, {125, 300}}));
  EXPECT_EQ(Request.Colour, 0xffff0000);

  Placed.Placed = false;
  EXPECT_TRUE(
      RequestForView(Placed, QSize(4000, 3000), QSize(1000, 750), QSize(358, 441), 0xffff0000)
          .FacePoints.empty());
}

// The work area's matte finds the crop, the face and the other people's faces where they are.
TEST(ForPart, MovesTheCropAndEveryFaceOntoThePart) {
  TMatteRequest Whole;
  Whole.CropArea = QRect(400, 150, 179, 221);
  Whole.FacePoints = {{500, 250}, {525, 325}};
  Whole.OtherFaces = {{{100, 250}, {150, 250}}, {{900, 260}}};
  Whole.Colour = 0xffff0000;
  const TMatteRequest Part = ForPart(Whole, QPoint(200, 50));
  EXPECT_EQ(Part.CropArea, QRect(200, 100, 179, 221));
  EXPECT_EQ(Part.FacePoints, (std::vector<QPointF>{{300, 200}, {325, 275}}));
  EXPECT_EQ(Part.OtherFaces,
            (std::vector<std::vector<QPointF>>{{{-100, 200}, {-50, 200}}, {{700, 210}}}));
  EXPECT_EQ(Part.Colour, Whole.Colour);
}

} // namespace
} // namespace quadrel
