// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlacementRules.h"

#include "PortraitFixtures.h"
#include "SizePresets.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace quadrel {
namespace {

// A portrait's proportions at Size 1: eye distance 200, eye line to chin 400, face 420 wide,
// hair 440 above the eye line.
TFaceMeasure FaceAt(double EyeX, double EyeY, double Size = 1.0) {
  TFaceMeasure Face;
  Face.LeftEye = {EyeX - 100 * Size, EyeY};
  Face.RightEye = {EyeX + 100 * Size, EyeY};
  Face.Chin = {EyeX, EyeY + 400 * Size};
  Face.FaceWidth = 420 * Size;
  Face.HairTop = EyeY - 440 * Size;
  Face.HairTopFound = true;
  return Face;
}

struct TRuleCase {
  const char *Name;
  TPlacementRule Rule;
  int Width;
  int Height;
  double TopSlack; // how far the smallest top margin lets the frame go down, of its height
  double Smallest; // the head the rule allows, of the frame's width (GA 461) or height
  double Largest;
  double FaceSize; // so that the aimed zoom is some 30 to 55 %, where a step is 2 to 4 %
};

constexpr TRuleCase RuleCases[] = {
    {"GA 461", TPlacementRule::Ga461, 358, 441, 7.0 / 441, 193.0 / 358, 221.0 / 358, 0.9},
    {"one inch", TPlacementRule::Head, 295, 413, 0.05, 0.57, 0.67, 0.74},
    {"two inch", TPlacementRule::Head, 413, 579, 0.05, 0.57, 0.67, 1.03},
    {"ICAO", TPlacementRule::Icao, 413, 531, 0.10 - 3.0 / 45, 0.70, 0.80, 1.03},
    {"US", TPlacementRule::Us, 600, 600, 0.69 - 0.625, 0.50, 0.69, 1.5},
    {"custom", TPlacementRule::Head, 160, 200, 0.05, 0.57, 0.67, 0.4},
};

constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 6000;

// What the rule measures at Zoom, in crop pixels.
double HeadInCrop(const TRuleCase &Case, const TFaceMeasure &Face, int Zoom) {
  const double Sx = double(ZoomedSide(PhotoWidth, Zoom)) / PhotoWidth;
  const double Sy = double(ZoomedSide(PhotoHeight, Zoom)) / PhotoHeight;
  switch (Case.Rule) {
  case TPlacementRule::Ga461:
    return Face.FaceWidth * Sx / Case.Width;
  case TPlacementRule::Icao:
    return 2 * (Face.Chin.y() - EyeLineY(Face)) * Sy / Case.Height;
  default:
    return (Face.Chin.y() - Face.HairTop) * Sy / Case.Height;
  }
}

double HeadAim(const TRuleCase &Case) {
  switch (Case.Rule) {
  case TPlacementRule::Ga461:
    return 207.0 / 358;
  case TPlacementRule::Icao:
    return 0.75;
  case TPlacementRule::Us:
    return 0.60;
  case TPlacementRule::Head:
  case TPlacementRule::Chsi: // no case here has it
    break;
  }
  return 0.62;
}

TPlacement Place(const TFaceMeasure &Face, const TRuleCase &Case) {
  return PlaceFrame(Face, PhotoWidth, PhotoHeight, Case.Width, Case.Height, Case.Rule);
}

::testing::AssertionResult KeepsRule(const TRuleCase &Case, const TFaceMeasure &Face,
                                     const TPlacement &P) {
  return test::KeepsRule(Case.Rule, Face, PhotoWidth, PhotoHeight, Case.Width, Case.Height, P.Zoom,
                         P.FrameLeft, P.FrameTop);
}

// The frame's top edge at the aimed zoom for a face with room all round, in view pixels.
struct TRoomy {
  TFaceMeasure Face;
  TPlacement Placement;
  double Scale; // view pixels per photo pixel
};

TRoomy Roomy(const TRuleCase &Case) {
  TRoomy R;
  R.Face = FaceAt(2000, 2000, Case.FaceSize);
  R.Placement = Place(R.Face, Case);
  R.Scale = double(ZoomedSide(PhotoHeight, R.Placement.Zoom)) / PhotoHeight;
  return R;
}

TEST(PlaceFrameTest, RoomAllRoundMeetsEveryRuleAtTheNearestZoom) {
  for (const TRuleCase &Case : RuleCases) {
    SCOPED_TRACE(Case.Name);
    const TRoomy R = Roomy(Case);
    const TPlacement &P = R.Placement;
    EXPECT_EQ(P.Flags, 0U);
    EXPECT_TRUE(KeepsRule(Case, R.Face, P));
    // No other zoom brings the head nearer its aim.
    const double Miss = std::abs(HeadInCrop(Case, R.Face, P.Zoom) - HeadAim(Case));
    for (const int Other : {P.Zoom - 1, P.Zoom + 1}) {
      EXPECT_LE(Miss, std::abs(HeadInCrop(Case, R.Face, Other) - HeadAim(Case)));
    }
  }
}

TEST(PlaceFrameTest, HeadNearTheTopTakesTheSmallestMarginFirst) {
  for (const TRuleCase &Case : RuleCases) {
    SCOPED_TRACE(Case.Name);
    const TRoomy R = Roomy(Case);
    // Raised so that the rule's own frame would start half its slack above the photo.
    const double Rise = (R.Placement.FrameTop + Case.TopSlack * Case.Height / 2) / R.Scale;
    const TFaceMeasure Face = FaceAt(2000, 2000 - Rise, Case.FaceSize);
    const TPlacement P = Place(Face, Case);
    EXPECT_EQ(P.Flags, 0U);
    EXPECT_EQ(P.Zoom, R.Placement.Zoom);
    EXPECT_EQ(P.FrameTop, 0);
    EXPECT_TRUE(KeepsRule(Case, Face, P));
  }
}

TEST(PlaceFrameTest, NoRoomAtTheSmallestMarginTakesALargerHead) {
  for (const TRuleCase &Case : RuleCases) {
    SCOPED_TRACE(Case.Name);
    const TRoomy R = Roomy(Case);
    // Eyes 3 % short of half the frame from the photo's left edge at the aimed zoom.
    const TFaceMeasure Face = FaceAt(0.97 * Case.Width / 2.0 / R.Scale, 2000, Case.FaceSize);
    const TPlacement P = Place(Face, Case);
    EXPECT_EQ(P.Flags, 0U);
    EXPECT_GT(P.Zoom, R.Placement.Zoom);
    EXPECT_TRUE(KeepsRule(Case, Face, P));
  }
}

TEST(PlaceFrameTest, NoRoomWithinTheRuleClampsTheFrameAtTheLargestHead) {
  for (const TRuleCase &Case : RuleCases) {
    SCOPED_TRACE(Case.Name);
    const TFaceMeasure Face = FaceAt(60, 2000, Case.FaceSize);
    const TPlacement P = Place(Face, Case);
    EXPECT_EQ(P.Flags, afFrameClamped);
    EXPECT_EQ(P.FrameLeft, 0);
    EXPECT_GE(P.FrameTop, 0);
    EXPECT_LE(P.FrameTop + Case.Height, ZoomedSide(PhotoHeight, P.Zoom));
    // One zoom step more and the head would be larger than the rule allows.
    EXPECT_LE(HeadInCrop(Case, Face, P.Zoom), Case.Largest);
    EXPECT_GT(HeadInCrop(Case, Face, P.Zoom + 1), Case.Largest);
  }
}

TEST(PlaceFrameTest, PhotoTooSmallForTheSizeUsesFullZoomAndSaysSo) {
  // A 400 x 500 photo whose face is 84 px wide, a tenth of the portrait above.
  TFaceMeasure Face;
  Face.LeftEye = {180, 200};
  Face.RightEye = {220, 200};
  Face.Chin = {200, 280};
  Face.FaceWidth = 84;
  Face.HairTop = 112;
  const TPlacement P = PlaceFrame(Face, 400, 500, 358, 441, TPlacementRule::Ga461);
  EXPECT_EQ(P.Zoom, 100);
  EXPECT_EQ(P.Flags, afPhotoTooSmall | afFrameClamped);
  // Centred on the eyes across; down to the photo's bottom edge, not past it.
  EXPECT_EQ(P.FrameLeft, 200 - 179);
  EXPECT_EQ(P.FrameTop, 500 - 441);
}

TEST(PlaceFrameTest, Ga461EyeLineWinsOverTheHairMargin) {
  // Hair standing 1.6 eye-to-chin distances above the eyes: 14 px above it would put the eye
  // line less than 207 px above the bottom.
  TFaceMeasure Face = FaceAt(2000, 2000);
  Face.HairTop = 2000 - 640;
  const TPlacement P = Place(Face, RuleCases[0]);
  ASSERT_EQ(P.Flags, 0U);
  const double Scale = double(ZoomedSide(PhotoHeight, P.Zoom)) / PhotoHeight;
  EXPECT_NEAR(P.FrameTop + 441 - 2000 * Scale, 207, 0.5);
  EXPECT_LT(Face.HairTop * Scale - P.FrameTop, 7);
}

TEST(PlaceFrameTest, ViewSidesRoundAsTheWindowDoes) {
  struct TCase {
    int Side;
    int Zoom;
    int Expected;
  };
  // Halves go to the even neighbour.
  for (const TCase Case : {TCase{5, 50, 2}, TCase{7, 50, 4}, TCase{6000, 37, 2220},
                           TCase{4001, 37, 1480}, TCase{513, 1, 5}, TCase{650, 1, 6}}) {
    EXPECT_EQ(ZoomedSide(Case.Side, Case.Zoom), Case.Expected)
        << Case.Side << " at " << Case.Zoom << " %";
  }
}

TEST(PlaceFrameTest, RollIsTheEyeLinesAngle) {
  TFaceMeasure Face;
  Face.LeftEye = {100, 100};
  Face.RightEye = {200, 100 + 100 * std::tan(10 * M_PI / 180)};
  EXPECT_NEAR(RollDegrees(Face), 10, 1e-9);
  Face.RightEye = {200, 100 - 100 * std::tan(5 * M_PI / 180)};
  EXPECT_NEAR(RollDegrees(Face), -5, 1e-9);
}

TEST(SizePresetsTest, PixelsMakeThePrintSizeAtTheirDpi) {
  const auto Presets = SizePresets();
  ASSERT_EQ(Presets.size(), 8U);
  for (const TSizePreset &Preset : Presets.first(Presets.size() - 1)) {
    SCOPED_TRACE(Preset.Name.toString().toStdString());
    EXPECT_NEAR(Preset.Width * 25.4 / Preset.Dpi, Preset.WidthMm, 0.5);
    EXPECT_NEAR(Preset.Height * 25.4 / Preset.Dpi, Preset.HeightMm, 0.5);
  }
  const TSizePreset &Custom = Presets.back();
  EXPECT_EQ(Custom.Name, u"自定义");
  EXPECT_EQ(Custom.Width, 160);
  EXPECT_EQ(Custom.Height, 200);
  EXPECT_EQ(Custom.Dpi, 0);
  EXPECT_EQ(Custom.Rule, TPlacementRule::Head);
}

const TSizePreset &PresetNamed(std::u16string_view Name) {
  for (const TSizePreset &Preset : SizePresets()) {
    if (Preset.Name == Name) {
      return Preset;
    }
  }
  throw std::out_of_range("no such preset");
}

TEST(SizePresetsTest, WhatTheOfficesAskOfTheFile) {
  struct TCase {
    std::u16string_view Name;
    int Width, Height, MaxWidth, MaxHeight, MinKb, MaxKb;
    std::optional<std::array<int, 3>> Backdrop;
    qint64 MaxBytes = 0;
    int MinQuality = 0;
  };
  // "240 kilobytes" read safely as 240,000 bytes, 234 of the KB fields' 1024 bytes.
  const TCase Cases[] = {
      {u"居民身份证", 358, 441, 0, 0, 0, 0, std::array{255, 255, 255}},
      {u"美国签证 2 × 2 in", 600, 600, 1200, 1200, 0, 234, std::array{255, 255, 255}, 240'000},
      {u"学信网学历照片", 480, 640, 0, 0, 0, 0, std::array{100, 197, 255}, 0, 60},
      {u"一寸", 295, 413, 0, 0, 0, 0, std::nullopt},
      {u"二寸", 413, 579, 0, 0, 0, 0, std::nullopt},
      {u"二寸 (35 × 53)", 413, 625, 0, 0, 0, 0, std::nullopt},
      {u"自定义", 160, 200, 0, 0, 0, 0, std::nullopt},
  };
  for (const TCase &Case : Cases) {
    const TSizePreset &Preset = PresetNamed(Case.Name);
    SCOPED_TRACE(Preset.Name.toString().toStdString());
    EXPECT_EQ(Preset.Width, Case.Width);
    EXPECT_EQ(Preset.Height, Case.Height);
    EXPECT_EQ(Preset.MaxWidth, Case.MaxWidth);
    EXPECT_EQ(Preset.MaxHeight, Case.MaxHeight);
    EXPECT_EQ(Preset.MinKb, Case.MinKb);
    EXPECT_EQ(Preset.MaxKb, Case.MaxKb);
    EXPECT_EQ(Preset.MaxBytes, Case.MaxBytes);
    EXPECT_EQ(Preset.MinQuality, Case.MinQuality);
    ASSERT_EQ(Preset.Background.has_value(), Case.Backdrop.has_value());
    if (Preset.Background) {
      EXPECT_EQ(
          (std::array{Preset.Background->Red, Preset.Background->Green, Preset.Background->Blue}),
          *Case.Backdrop);
    }
  }
}

TEST(SizePresetsTest, WindowsAndLargestSizesAreConsistent) {
  for (const TSizePreset &Preset : SizePresets()) {
    SCOPED_TRACE(Preset.Name.toString().toStdString());
    if (Preset.MinKb > 0 && Preset.MaxKb > 0) {
      EXPECT_LT(Preset.MinKb, Preset.MaxKb);
    }
    if (Preset.MaxWidth > 0) {
      EXPECT_GE(Preset.MaxWidth, Preset.Width);
      EXPECT_EQ(Preset.MaxWidth * Preset.Height, Preset.MaxHeight * Preset.Width)
          << "the aspect is kept";
    }
    if (Preset.Background) {
      EXPECT_FALSE(Preset.Background->Name.isEmpty());
    }
  }
}

} // namespace
} // namespace quadrel
