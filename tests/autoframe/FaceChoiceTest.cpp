// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaceChoice.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

TFaceBox Box(double Side, double Score) {
  return {0, 0, Side, Side, Score};
}

TEST(ChooseFaceTest, LargestOfTheStrongOnes) {
  struct TCase {
    const char *Name;
    std::vector<TFaceBox> Boxes;
    int Index;
    bool Several;
  };
  const TCase Cases[] = {
      {"none", {}, -1, false},
      {"one", {Box(100, 0.2)}, 0, false},
      // The astronaut's mission patch scores 0.04 beside her face's 1.5.
      {"a faint second detection", {Box(88, 1.5), Box(105, 0.04)}, 0, false},
      {"two people", {Box(88, 1.5), Box(216, 1.3)}, 1, true},
      {"exactly half the best", {Box(80, 1.0), Box(120, 0.5)}, 1, true},
      {"large but weak", {Box(80, 1.0), Box(300, 0.49)}, 0, false},
      {"equal sizes: the first", {Box(90, 0.8), Box(90, 1.0)}, 0, true},
  };
  for (const TCase &Case : Cases) {
    const TFaceChoice Choice = ChooseFace(Case.Boxes);
    EXPECT_EQ(Choice.Index, Case.Index) << Case.Name;
    EXPECT_EQ(Choice.Several, Case.Several) << Case.Name;
  }
}

TEST(ChooseFaceTest, OtherFacesAreTheOtherDetectionsThatScoreAsFaces) {
  const struct {
    const char *Name;
    std::vector<TFaceBox> Boxes;
    int Chosen;
    std::vector<int> Others;
  } Cases[] = {
      {"none", {}, -1, {}},
      {"one", {Box(100, 0.2)}, 0, {}},
      {"the astronaut's mission patch", {Box(88, 1.5), Box(105, 0.007)}, 0, {}},
      // dlib's 2008_001322: three people, two below half the best score.
      {"three people", {Box(105, 1.729), Box(73, 0.805), Box(73, 0.583)}, 0, {1, 2}},
      {"the second chosen, a faint one beside",
       {Box(88, 1.5), Box(216, 1.3), Box(90, 0.05)},
       1,
       {0}},
      {"exactly the floor", {Box(90, 1.0), Box(90, OtherFaceScore)}, 0, {1}},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(OtherFaces(Case.Boxes, Case.Chosen), Case.Others) << Case.Name;
  }
}

} // namespace
} // namespace quadrel
