// SPDX-License-Identifier: GPL-3.0-or-later
#include "CieLab.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

// Pairs from Sharma, Wu and Dalal's CIEDE2000 test data (2005), chosen for the branches they
// take: the hue difference across 0 degrees, a grey against a colour, the mean hue's wrap.
TEST(CieLabTest, DeltaE2000MatchesThePublishedTestData) {
  const struct {
    int Pair;
    TLab One;
    TLab Other;
    double Expected;
  } Cases[] = {
      {1, {50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {7, {50, 0, 0}, {50, -1, 2}, 2.3669},
      {13, {50, 2.4900, -0.0010}, {50, -2.4900, 0.0009}, 7.1792},
      {17, {50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {19, {50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0000},
      {25, {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const auto &Case : Cases) {
    EXPECT_NEAR(DeltaE2000(Case.One, Case.Other), Case.Expected, 1e-4) << "pair " << Case.Pair;
    EXPECT_NEAR(DeltaE2000(Case.Other, Case.One), Case.Expected, 1e-4) << "pair " << Case.Pair;
  }
}

TEST(CieLabTest, SrgbColoursLandWhereCieLabPutsThem) {
  const struct {
    QRgb Pixel;
    TLab Expected;
  } Cases[] = {
      {qRgb(255, 255, 255), {100, 0, 0}},       {qRgb(0, 0, 0), {0, 0, 0}},
      {qRgb(119, 119, 119), {50.0, 0, 0}}, // middle grey
      {qRgb(255, 0, 0), {53.24, 80.09, 67.20}}, {qRgb(0, 0, 255), {32.30, 79.19, -107.86}},
  };
  for (const auto &Case : Cases) {
    const TLab Lab = LabOf(Case.Pixel);
    SCOPED_TRACE(::testing::Message() << std::hex << Case.Pixel);
    EXPECT_NEAR(Lab.L, Case.Expected.L, 0.3);
    EXPECT_NEAR(Lab.A, Case.Expected.A, 0.3);
    EXPECT_NEAR(Lab.B, Case.Expected.B, 0.3);
  }
}

} // namespace
} // namespace quadrel
