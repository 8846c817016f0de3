// SPDX-License-Identifier: GPL-3.0-or-later
#include "HairTop.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

constexpr int Width = 400;
constexpr int Height = 500;

// A head seen from the front: dark hair over a round crown whose top is at row HairTop, the
// face below from row Forehead with dark brows at rows 185 to 190, on a background of level
// Background with a little noise.
struct TScene {
  int Background = 200;
  int Hair = 60;
  int Skin = 150;
  int HairTop = 80;
  int Forehead = 140;
};

constexpr int BrowTop = 185;

TGrayPicture Draw(const TScene &Scene) {
  TGrayPicture Picture;
  Picture.Width = Width;
  Picture.Height = Height;
  Picture.Pixels.resize(std::size_t{Width} * Height);
  std::uint32_t Noise = 12345;
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      Noise = Noise * 1664525U + 1013904223U;
      const int Grain = static_cast<int>(Noise >> 29) - 4;
      // The crown: a circle of radius 120 centred 120 below the hair's top.
      const int Dx = X - 200;
      const int Dy = Y - (Scene.HairTop + 120);
      const bool Head =
          Dx * Dx + Dy * Dy <= 120 * 120 || (Y > Scene.HairTop + 120 && std::abs(Dx) <= 120);
      const bool Dark = Y < Scene.Forehead || (Y >= BrowTop && Y <= BrowTop + 5);
      const int Level = !Head ? Scene.Background : Dark ? Scene.Hair : Scene.Skin;
      Picture.Pixels[std::size_t(Y) * Width + X] = static_cast<unsigned char>(Level + Grain);
    }
  }
  return Picture;
}

// Brows at 190, eyes at 210 and the chin at 310, across the middle 60 columns.
const THairSearch Search{170, 230, 190, 210, 100};

TEST(FindHairTopTest, TopOfTheHairAgainstAPlainBackground) {
  const std::optional<double> Top = FindHairTop(Draw(TScene{}), Search);
  ASSERT_TRUE(Top);
  EXPECT_NEAR(*Top, 80, 1);
}

TEST(FindHairTopTest, BrowsUnderAForeheadOfTheBackgroundsShadeAreNotTheTop) {
  TScene Scene;
  Scene.Skin = Scene.Background;
  const std::optional<double> Top = FindHairTop(Draw(Scene), Search);
  ASSERT_TRUE(Top);
  EXPECT_NEAR(*Top, 80, 1);
}

TEST(FindHairTopTest, NothingWhereTheRowsCannotTell) {
  struct TCase {
    const char *Name;
    TScene Scene;
    bool Stripes; // a patterned background at the top
  };
  TScene Cut;
  Cut.HairTop = -60; // the photo cuts through the hair
  TScene Bald;
  Bald.Hair = Bald.Skin; // no background step above the forehead's range
  Bald.HairTop = 150;
  const TCase Cases[] = {{"patterned background", TScene{}, true},
                         {"head cut by the top edge", Cut, false},
                         {"top too low for a head", Bald, false}};
  for (const TCase &Case : Cases) {
    TGrayPicture Picture = Draw(Case.Scene);
    if (Case.Stripes) {
      for (int Y = 0; Y < 20; ++Y) {
        for (int X = 0; X < Width; ++X) {
          Picture.Pixels[std::size_t(Y) * Width + X] = (X / 8) % 2 ? 230 : 90;
        }
      }
    }
    EXPECT_FALSE(FindHairTop(Picture, Search)) << Case.Name;
  }
}

} // namespace
} // namespace quadrel
