// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelImagemath.h"

#include "FrameTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace quadrel {
namespace {

// Pins down the integer geometry behind the crop frame: perpendiculars, midpoints, crossings,
// polygon hits, rotation, turn angles and lengths. Tables of hand-worked cases feed the functions,
// and SCOPED_TRACE puts the current case into a failure message. Points that fall between pixels
// round to the nearest one with ties to even, except in MidPoint, which drops the fraction toward
// zero. The two limits serve the cases where plain int arithmetic would overflow.
constexpr int Max = std::numeric_limits<int>::max();
constexpr int Min = std::numeric_limits<int>::min();

// Two equal points count as a vertical line, so the foot takes its y from P. The last row uses the
// line y = x - Max, whose true foot is (1.5 * Max, Max / 2): x sticks at Max, while y comes from
// the unclamped foot, 1073741823.5, and ties to the even 1073741824. Working on from the clamped x
// would give 0.
TEST(PerpendicularFoot, LandsOnTheLineWithTiesToEven) {
  struct Case {
    const char *Name;
    int X1, Y1, X2, Y2, PX, PY;
    TPoint Expected;
  };
  const Case Cases[] = {
      {"slope 1", 0, 0, 10, 10, 10, 0, {5, 5}},
      {"vertical line", 3, 0, 3, 50, 9, 7, {3, 7}},
      {"horizontal line", 0, 4, 50, 4, 9, 7, {9, 4}},
      {"two equal points", 2, 2, 2, 2, 9, 7, {2, 7}},
      {"slope one half", 0, 0, 2, 1, 5, 0, {4, 2}},
      {"slope -1 with offset", 0, 10, 10, 0, 0, 0, {5, 5}},
      {"tie 2.5 goes down to 2", 0, 0, 1, 1, 5, 0, {2, 2}},
      {"tie 3.5 goes up to 4", 0, 0, 1, 1, 7, 0, {4, 4}},
      {"tie -2.5 goes to -2", 0, 0, 1, 1, -5, 0, {-2, -2}},
      {"foot beyond the 32-bit range sticks at its end",
       Max,
       0,
       Max - 1,
       -1,
       Max,
       Max,
       {Max, 1073741824}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(PerpendicularFoot(C.X1, C.Y1, C.X2, C.Y2, C.PX, C.PY), C.Expected);
  }
}

// The slide starts at the first point: y changes by -D * (X2 - X1) / (Y2 - Y1), x by -D * (Y2 -
// Y1) / (X2 - X1). The offset row gives 20 - 3 * 4 / 3 = 16 and 10 - 3 * 3 / 4 = 7.75, rounded to
// 8. A zero divisor keeps the start coordinate.
TEST(PerpendicularSlide, MovesAlongThePerpendicular) {
  struct Case {
    const char *Name;
    int X1, Y1, X2, Y2, D;
    int ExpectedY; // PerpendicularY with DX = D
    int ExpectedX; // PerpendicularX with DY = D
  };
  const Case Cases[] = {
      {"slope 1", 0, 0, 10, 10, 5, -5, -5},
      {"vertical line keeps the start", 5, 1, 5, 9, 7, 1, 5},
      {"horizontal line keeps the start", 1, 5, 9, 5, 7, 5, 1},
      {"slope one half: perpendicular slope -2", 0, 0, 2, 1, 3, -6, -2},
      {"x tie -2.5 goes to -2", 0, 0, 2, 1, 5, -10, -2},
      {"y tie 2.5 goes to 2", 0, 0, 1, -2, 5, 2, 10},
      {"y tie 3.5 goes to 4", 0, 0, 1, -2, 7, 4, 14},
      {"y tie -2.5 goes to -2", 0, 0, 1, -2, -5, -2, -10},
      {"offset start", 10, 20, 14, 23, 3, 16, 8},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(PerpendicularY(C.X1, C.Y1, C.X2, C.Y2, C.D), C.ExpectedY);
    EXPECT_EQ(PerpendicularX(C.X1, C.Y1, C.X2, C.Y2, C.D), C.ExpectedX);
  }
}

TEST(MidPoint, HalvesTowardZeroWithoutOverflow) {
  struct Case {
    int X1, Y1, X2, Y2;
    TPoint Expected;
  };
  // Max + Max does not fit in an int, so the sum must be widened before it is halved. Both 0.5 and
  // -0.5 end at 0, as (-1, 2) and (0, -3) show.
  const Case Cases[] = {
      {1, 1, 2, 2, {1, 1}},        {-3, 0, 0, -3, {-1, -1}},
      {-1, 2, 0, -3, {0, 0}},      {Max, Max, Max, Max, {Max, Max}},
      {Min, 0, Min, -1, {Min, 0}}, {Min, Max, Max, Min, {0, 0}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X1 << ", " << C.Y1 << ", " << C.X2 << ", " << C.Y2);
    EXPECT_EQ(MidPoint(C.X1, C.Y1, C.X2, C.Y2), C.Expected);
  }
}

TEST(LineIntersection, CrossesOrReportsParallel) {
  struct Case {
    const char *Name;
    TPoint P1, P2, P3, P4;
    bool Crosses;
    TPoint Expected; // the previous value of R when the lines do not cross
  };
  // No crossing in the table yields this value, so a write to R on a false return would show up.
  const TPoint Previous{-31, 41};
  // In the last row the coordinate differences reach 4000000000, and their product, 1.6e19, passes
  // even the signed 64-bit range.
  const Case Cases[] = {
      {"diagonals of a square", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},
      {"crossing at (2.5, 0.5) rounds to even", {0, 0}, {5, 1}, {3, 0}, {0, 3}, true, {2, 0}},
      {"vertical and horizontal", {7, -5}, {7, 5}, {-3, 2}, {9, 2}, true, {7, 2}},
      {"parallel", {0, 0}, {10, 10}, {0, 5}, {10, 15}, false, Previous},
      {"the same line", {0, 0}, {10, 10}, {20, 20}, {30, 30}, false, Previous},
      {"a line of two equal points", {4, 4}, {4, 4}, {0, 10}, {10, 0}, false, Previous},
      {"products far beyond 32 bits",
       {-2000000000, 2000000000},
       {2000000000, 2000000000},
       {1000000000, -2000000000},
       {1000000000, 2000000000},
       true,
       {1000000000, 2000000000}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TPoint R = Previous;
    EXPECT_EQ(LineIntersection(C.P1, C.P2, C.P3, C.P4, R), C.Crosses);
    EXPECT_EQ(R, C.Expected);
  }
}

TEST(PointInPolygon, CountsTopAndRightEdgesOfAFrameIn) {
  // The edge middles lie on straight runs between corners and must not change the count. Where two
  // edges meet, one that counts out wins: (0, 0) is on the top edge but also on the left one, so
  // it is outside.
  const std::vector<TPoint> Frame = {{0, 0},   {5, 0},  {10, 0}, {10, 5},
                                     {10, 10}, {5, 10}, {0, 10}, {0, 5}};
  struct Case {
    TPoint At;
    bool Inside;
  };
  const Case Cases[] = {
      {{5, 5}, true},   {{10, 0}, true},  {{1, 0}, true},   {{10, 9}, true},
      {{0, 5}, false},  {{5, 10}, false}, {{0, 0}, false},  {{10, 10}, false},
      {{11, 5}, false}, {{5, -1}, false}, {{-1, 5}, false}, {{5, 11}, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.At));
    EXPECT_EQ(PointInPolygon(C.At.x, C.At.y, Frame), C.Inside);
  }
}

TEST(PointInPolygon, FollowsSlantedEdges) {
  // Row 5 passes exactly through the corners (0, 5) and (10, 5), where the two meeting edges must
  // not both count. In row 3 the upper right edge lies at x = 8, so (7, 3) is inside.
  const std::vector<TPoint> Diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  struct Case {
    TPoint At;
    bool Inside;
  };
  const Case Cases[] = {
      {{5, 5}, true},  {{8, 5}, true},  {{10, 5}, true}, {{0, 5}, false},
      {{1, 1}, false}, {{9, 2}, false}, {{7, 3}, true},  {{5, 0}, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.At));
    EXPECT_EQ(PointInPolygon(C.At.x, C.At.y, Diamond), C.Inside);
  }
}

TEST(PointInPolygon, NeedsThreePoints) {
  // Even (5, 5), which lies on the segment itself, is outside, because two points enclose no area.
  const std::vector<TPoint> Two = {{0, 0}, {10, 10}};
  EXPECT_FALSE(PointInPolygon(5, 5, Two));
  EXPECT_FALSE(PointInPolygon(0, 0, std::span<const TPoint>{}));
  const std::vector<TPoint> Triangle = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(2, 2, Triangle));
  EXPECT_FALSE(PointInPolygon(6, 6, Triangle));
}

TEST(RotatePoint, TurnsAboutTheCentre) {
  const long double Half = std::sqrt(2.0L) / 2;
  struct Case {
    const char *Name;
    int X, Y, CX, CY;
    long double Sin, Cos;
    TPoint Expected;
  };
  // The tie rows pair a sine of 0 with a cosine of 0.5, which is no real turn but scales 5 to
  // exactly 2.5. NaN gives 0 in both coordinates, not the centre (1, 1).
  const Case Cases[] = {
      {"positive sine turns clockwise on screen", 10, 0, 0, 0, 1, 0, {0, 10}},
      {"no turn", 10, 0, 0, 0, 0, 1, {10, 0}},
      {"quarter turn about (5, 5)", 10, 5, 5, 5, 1, 0, {5, 10}},
      {"eighth turn", 10, 0, 0, 0, Half, Half, {7, 7}},
      {"tie 2.5 goes to 2", 5, 0, 0, 0, 0, 0.5L, {2, 0}},
      {"tie 3.5 goes to 4", 7, 0, 0, 0, 0, 0.5L, {4, 0}},
      {"a NaN turn lands on 0", 5, 5, 1, 1, NAN, NAN, {0, 0}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(RotatePoint(C.X, C.Y, C.CX, C.CY, C.Sin, C.Cos), C.Expected);
  }
}

// The angle goes through doubles before its sine and cosine are taken.
long double HeldAngle(double T) {
  // The comparisons with TurnSin and TurnCos are exact, so this narrowing to double matters
  // wherever long double is wider.
  return static_cast<double>(std::atan(static_cast<long double>(T)));
}
long double SinOfHeldAngle(double T) {
  return std::sin(HeldAngle(T));
}
long double CosOfHeldAngle(double T) {
  return std::cos(HeldAngle(T));
}

TEST(TurnSinCos, MeasureTheTurnBetweenTwoLines) {
  struct Case {
    const char *Name;
    int X1, Y1, X2, Y2, CX, CY;
    long double ExpectedSin, ExpectedCos;
  };
  // A line has no direction, so points on opposite sides of the centre give no turn. Perpendicular
  // lines have no finite tangent between them, hence the exact 1 and -1.
  const Case Cases[] = {
      {"45 degrees clockwise", 10, 0, 10, 10, 0, 0, SinOfHeldAngle(1), CosOfHeldAngle(1)},
      {"from a vertical line", 0, 10, 10, 10, 0, 0,
       SinOfHeldAngle(static_cast<double>(-999998.0L / 1000000)),
       CosOfHeldAngle(static_cast<double>(-999998.0L / 1000000))},
      {"no movement", 7, 3, 7, 3, 0, 0, 0, 1},
      {"both vertical", 0, 5, 0, -5, 0, 0, 0, 1},
      {"opposite sides count as the same line", 10, 10, -10, -10, 0, 0, 0, 1},
      {"about an offset centre", 20, 10, 20, 20, 10, 10, SinOfHeldAngle(1), CosOfHeldAngle(1)},
      {"perpendicular, g - h > 0: quarter turn clockwise", 10, -10, 10, 10, 0, 0, 1, 0},
      {"perpendicular, g - h < 0: quarter turn back", 10, 10, 10, -10, 0, 0, -1, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(TurnSin(C.X1, C.Y1, C.X2, C.Y2, C.CX, C.CY), C.ExpectedSin);
    EXPECT_EQ(TurnCos(C.X1, C.Y1, C.X2, C.Y2, C.CX, C.CY), C.ExpectedCos);
  }
  // The tangent -0.999998 stands just short of -1. That shifts the sine by about 7e-7, still
  // within 1e-6 of a true 45 degree turn.
  EXPECT_NEAR(static_cast<double>(TurnSin(0, 10, 10, 10, 0, 0)), -std::numbers::sqrt2 / 2, 1e-6);
}

TEST(PointDistance, IsTheUnroundedLength) {
  struct Case {
    int X1, Y1, X2, Y2;
    double Expected;
  };
  // From Min to Max each axis spans 4294967295, so the subtraction has to be done in a type wider
  // than int.
  const Case Cases[] = {
      {0, 0, 3, 4, 5},
      {-3, -4, 0, 0, 5},
      {2, 2, 2, 2, 0},
      {0, 0, 1, 1, std::sqrt(2.0)},
      {0, 0, 46341, 0, 46341}, // the square already passes 2^31
      {Min, Min, Max, Max, static_cast<double>(std::sqrt(2.0L) * 4294967295.0L)},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X1 << ", " << C.Y1 << ", " << C.X2 << ", " << C.Y2);
    EXPECT_DOUBLE_EQ(PointDistance(C.X1, C.Y1, C.X2, C.Y2), C.Expected);
  }
}

} // namespace
} // namespace quadrel
