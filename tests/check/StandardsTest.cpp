// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of standards: every number has a source, and what the placement aims at is what
// the check judges.
#include "HeadChecks.h"
#include "PhotoCheck.h"
#include "PlacementRules.h"
#include "SizePresets.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// A level face in a 3000 x 4000 photo, 600 px wide, the hair 700 px above the eyes.
TFaceMeasure CameraFace() {
  TFaceMeasure Face;
  Face.LeftEye = {1350, 1500};
  Face.RightEye = {1650, 1500};
  Face.Chin = {1500, 1950};
  Face.FaceWidth = 600;
  Face.HairTop = 900;
  Face.HairTopFound = true;
  return Face;
}

TFaceMeasure InCrop(const TFaceMeasure &Face, QSize Photo, const TPlacement &Placement) {
  return FaceInCrop(Face, Photo, Placement.Zoom, {Placement.FrameLeft, Placement.FrameTop});
}

QStringList Failed(const std::vector<TCheckItem> &Items) {
  QStringList Names;
  for (const TCheckItem &Item : Items) {
    if (!Item.Passed) {
      Names.append(Item.Name + u' ' + Item.Measured + QStringLiteral(" / ") + Item.Required);
    }
  }
  return Names;
}

TEST(Standards, EveryNumberHasASource) {
  for (const TSizePreset &Preset : SizePresets()) {
    SCOPED_TRACE(Preset.Name.toString().toStdString());
    EXPECT_NE(Preset.SizeSource, nullptr);
    EXPECT_NE(Preset.DpiSource, nullptr);
    EXPECT_NE(Preset.BackdropSource, nullptr);
    EXPECT_NE(Preset.FileSource, nullptr);
    EXPECT_EQ(Preset.MaxKb, KbWithin(Preset.MaxBytes)) << "the KB field reads the byte window";
    EXPECT_EQ(Preset.MinKb, KbReaching(Preset.MinBytes));
    const THeadRules &Rules = HeadRules(Preset.Rule);
    EXPECT_TRUE(Rules.Head.IsSet());
    EXPECT_TRUE(Rules.Roll.IsSet());
    EXPECT_EQ(Rules.Roll.High, 8.0) << "ISO/IEC 19794-5 7.2.2";
    for (const TBand *Band : {&Rules.Head, &Rules.HairMargin, &Rules.CrownMargin,
                              &Rules.EyeAboveBottom, &Rules.EyeBelowTop}) {
      if (Band->IsSet()) {
        EXPECT_GT(std::strlen(Band->Source), 0u);
        EXPECT_LE(Band->Low, Band->High);
        EXPECT_TRUE(!Band->HasAim() || (Band->Low <= Band->Aim && Band->Aim <= Band->High));
      }
    }
  }
}

// The placement's crop of a face passes every head item the check judges, and moving the frame
// off by a band's width fails the item that band judges.
TEST(Standards, WhatThePlacementAimsAtTheCheckPasses) {
  const QSize Photo(3000, 4000);
  for (const TSizePreset &Preset : SizePresets()) {
    SCOPED_TRACE(Preset.Name.toString().toStdString());
    const TFaceMeasure Face = CameraFace();
    const QSize Out(Preset.Width, Preset.Height);
    const TPlacement Placed =
        PlaceFrame(Face, Photo.width(), Photo.height(), Out.width(), Out.height(), Preset.Rule);
    ASSERT_EQ(Placed.Flags, 0u);
    const TFaceMeasure Cropped = InCrop(Face, Photo, Placed);
    const std::vector<TCheckItem> Items = HeadItems(&Cropped, Out, Preset.Rule, QString());
    EXPECT_TRUE(Failed(Items).isEmpty()) << Failed(Items).join(u'\n').toStdString();
    // Half the height further down: every rule on the head's place breaks.
    TPlacement Lower = Placed;
    Lower.FrameTop -= Out.height() / 2;
    const THeadRules &Rules = HeadRules(Preset.Rule);
    const bool PlaceJudged = Rules.HairMargin.Judged() || Rules.CrownMargin.Judged() ||
                             Rules.EyeAboveBottom.Judged() || Rules.EyeBelowTop.Judged();
    if (PlaceJudged) {
      const TFaceMeasure Off = InCrop(Face, Photo, Lower);
      EXPECT_FALSE(Failed(HeadItems(&Off, Out, Preset.Rule, QString())).isEmpty());
    }
  }
}

TEST(Standards, WithoutAFaceOrHairEveryJudgedItemSaysWhy) {
  const TFaceMeasure Face = CameraFace();
  for (const TPlacementRule Rule : {TPlacementRule::Ga461, TPlacementRule::Icao, TPlacementRule::Us,
                                    TPlacementRule::Head, TPlacementRule::Chsi}) {
    const std::vector<TCheckItem> None = HeadItems(nullptr, {480, 640}, Rule, u"未找到人脸"_qs);
    ASSERT_FALSE(None.empty());
    for (const TCheckItem &Item : None) {
      EXPECT_FALSE(Item.Passed);
      EXPECT_EQ(Item.Measured, QStringLiteral("未能测量（未找到人脸）"));
    }
    TFaceMeasure Hidden = Face;
    Hidden.HairTopFound = false;
    for (const TCheckItem &Item : HeadItems(&Hidden, {3000, 4000}, Rule, QString())) {
      if (Item.Measured.startsWith(QStringLiteral("未能测量"))) {
        EXPECT_EQ(Item.Measured, QStringLiteral("未能测量（头顶被帽子或头发遮住）"));
        EXPECT_FALSE(Item.Passed);
      }
    }
  }
}

} // namespace
} // namespace quadrel
