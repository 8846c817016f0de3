// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameTestSupport.h"
#include "kelselectimage1.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace quadrel {
namespace {

// Drives whole mouse drags through Tkelselectbmp and checks both the record handed back and the
// one it stores. FrameMouseDown picks the operation and returns its code: 6 moves the frame, 2
// resizes it by a handle, 4 turns it, 7 stretches a new one. FrameMouseMove with ssLeft then
// carries that operation on from the last mouse position, so a press has to come first. Handle n
// is Points[n - 1], counted clockwise from the top left, with corners at odd n and edge middles at
// even n.
constexpr int Max = std::numeric_limits<int>::max();
constexpr int Min = std::numeric_limits<int>::min();

// Takes the slope of the top edge, from handle 1 to handle 3. Screen y grows downward, so the
// minus sign makes clockwise angles negative: (-50, -100) and (110, 20) give -atan(120 / 160). A
// vertical edge divides by zero in floating point and comes out as a quarter turn. The differences
// are taken in int, so the corners must not lie too far apart.
long double AngleOf(const TSelectFrame &Frame) {
  const TPoint P0 = Frame.Points[0];
  const TPoint P2 = Frame.Points[2];
  return -std::atan(static_cast<long double>(P0.y - P2.y) / static_cast<long double>(P0.x - P2.x));
}

TEST(MoveDrag, BothSwitchesOffMovesTheFrame) {
  Tkelselectbmp Selector(false, false);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(100, 100, ssLeft, Frame), 6);
  const Handles Moved = {
      {{10, -5}, {90, -5}, {170, -5}, {170, 95}, {170, 195}, {90, 195}, {10, 195}, {10, 95}}};
  // The first step shifts everything by (110 - 100, 95 - 100) = (10, -5). It also moves LastX and
  // LastY to the mouse, so repeating the same point shifts by (0, 0) and the same expectations
  // hold twice.
  for (int Step = 0; Step < 2; ++Step) {
    SCOPED_TRACE(Step == 0 ? "first step" : "same point again");
    EXPECT_EQ(Selector.FrameMouseMove(110, 95, ssLeft, Frame), 6);
    EXPECT_EQ(PointsOf(Frame), Moved);
    EXPECT_EQ(Frame.Left, 10);
    EXPECT_EQ(Frame.Top, -5);
    EXPECT_EQ(Frame.Width, 160);
    EXPECT_EQ(Frame.Height, 200);
    EXPECT_EQ(Frame.LastX, 110);
    EXPECT_EQ(Frame.LastY, 95);
    EXPECT_EQ(Frame.Mode, 6);
    ExpectSameFrame(StoredFrame(Selector), Frame);
  }
}

TEST(MoveDrag, LengthsGoToTheReturnedRecordOnly) {
  Tkelselectbmp Selector(false, false);
  Selector.SetFrameRect(0, 0, -160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(-50, 50, ssLeft, Frame), 6);
  EXPECT_EQ(Selector.FrameMouseMove(-40, 60, ssLeft, Frame), 6);
  EXPECT_EQ(Frame.Width, 160);
  EXPECT_EQ(Frame.Height, 200);
  // The frame was set with a negative width and runs from x = 0 to -160. A step measures the
  // lengths as distances for the caller, but the stored record keeps the signed width it was
  // given.
  EXPECT_EQ(StoredFrame(Selector).Width, -160);
  EXPECT_EQ(Frame.Points[4], (TPoint{-150, 210}));
}

TEST(MoveDrag, SetFrameRectKeepsTheOperationOfTheLastPress) {
  Tkelselectbmp Selector(false, false);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(10, 10, ssLeft, Frame), 6);
  Selector.SetFrameRect(100, 100, 50, 50);
  // The last mouse position survives SetFrameRect as well. The shift is (15 - 10, 20 - 10) = (5,
  // 10), applied to the new rectangle at (100, 100).
  EXPECT_EQ(Selector.FrameMouseMove(15, 20, ssLeft, Frame), 6);
  EXPECT_EQ(Frame.Left, 105);
  EXPECT_EQ(Frame.Top, 110);
  EXPECT_EQ(Frame.Points[4], (TPoint{155, 160}));
}

TEST(MoveDrag, HoversBetweenStepsKeepTheOperation) {
  Tkelselectbmp Selector(true, true);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(80, 100, ssLeft, Frame), 6);
  ASSERT_EQ(Selector.FrameMouseMove(2, 2, 0, Frame), 1); // moves LastX, LastY to (2, 2)
  // The shift counts from the hover at (2, 2), not from the press, which gives (10, 5). Measured
  // from (80, 100) it would have been (-68, -93).
  EXPECT_EQ(Selector.FrameMouseMove(12, 7, ssLeft, Frame), 6);
  EXPECT_EQ(Frame.Points[0], (TPoint{10, 5}));
}

TEST(MoveDrag, FarOffMovesStickAtTheRangeEnd) {
  Tkelselectbmp Selector(false, false);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(Min, 0, ssLeft, Frame), 6);
  // The shift is 4294967295, more than an int holds. Each x is clamped on its own, so the former
  // 0, 80 and 160 all end at Max and the width between them becomes 0.
  EXPECT_EQ(Selector.FrameMouseMove(Max, 0, ssLeft, Frame), 6);
  EXPECT_EQ(Frame.Left, Max);
  for (const TPoint &Point : Frame.Points) {
    EXPECT_EQ(Point.x, Max);
  }
  EXPECT_EQ(Frame.Width, 0);
  EXPECT_EQ(Frame.Height, 200);
}

TEST(Drag, WithoutAPressDoesNothingButActivates) {
  Tkelselectbmp Selector(true, true);
  // Starting from sentinel values proves that the record is fully overwritten even when the step
  // returns 0.
  TSelectFrame Frame = SentinelFrame();
  EXPECT_EQ(Selector.FrameMouseMove(5, 5, ssLeft, Frame), 0);
  TSelectFrame Expected{};
  Expected.Active = true;
  ExpectSameFrame(Frame, Expected);
  ExpectSameFrame(StoredFrame(Selector), Expected);
}

// One resize drag: press at Press, expect handle number Handle to be caught, drag to Move. The
// last four numbers are the Left, Top, Width and Height expected in the returned record.
struct ResizeCase {
  const char *Name;
  TPoint Press;
  int Handle;
  TPoint Move;
  Handles Expected;
  int Left, Top, Width, Height;
};

// Runs the press and one step on a selector the caller has already set up, upright or turned. A
// failed ASSERT leaves only this helper, so the calling test goes on with its next statement.
void ExpectResize(Tkelselectbmp &Selector, const ResizeCase &C) {
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(C.Press.x, C.Press.y, ssLeft, Frame), 2);
  ASSERT_EQ(StoredFrame(Selector).HandleIndex, C.Handle);
  // Read after the press and before the step, because the returned record must still carry this
  // older angle.
  const long double AngleBefore = StoredFrame(Selector).Angle;
  EXPECT_EQ(Selector.FrameMouseMove(C.Move.x, C.Move.y, ssLeft, Frame), 2);
  EXPECT_EQ(PointsOf(Frame), C.Expected);
  EXPECT_EQ(Frame.Left, C.Left);
  EXPECT_EQ(Frame.Top, C.Top);
  EXPECT_EQ(Frame.Width, C.Width);
  EXPECT_EQ(Frame.Height, C.Height);
  EXPECT_EQ(Frame.LastX, C.Move.x);
  EXPECT_EQ(Frame.LastY, C.Move.y);
  EXPECT_EQ(Frame.HandleIndex, C.Handle);
  EXPECT_EQ(Frame.Mode, 2);
  EXPECT_EQ(Frame.Angle, AngleBefore);
  // The step becomes the stored frame; only the angle upkeep comes after the copy.
  TSelectFrame Expected = Frame;
  Expected.Angle = StoredFrame(Selector).Angle;
  ExpectSameFrame(StoredFrame(Selector), Expected);
}

TEST(ResizeDrag, EachHandleOfAnUprightFrame) {
  // A corner handle goes to the mouse while the opposite corner stays, and the edge middles are
  // halved toward zero: for handle 2 the side middles sit at (15 + 200) / 2 = 107. Left and Top
  // name the place of handle 1, not the smallest coordinates, so the mirrored frame keeps (0, 0)
  // although it reaches to (-40, -50). Width and Height stay positive there.
  const ResizeCase Cases[] = {
      {"handle 1",
       {0, 0},
       1,
       {10, 20},
       {{{10, 20}, {85, 20}, {160, 20}, {160, 110}, {160, 200}, {85, 200}, {10, 200}, {10, 110}}},
       10,
       20,
       150,
       180},
      {"handle 2 follows dy only",
       {80, 0},
       2,
       {83, 15},
       {{{0, 15}, {80, 15}, {160, 15}, {160, 107}, {160, 200}, {80, 200}, {0, 200}, {0, 107}}},
       0,
       15,
       160,
       185},
      {"handle 3",
       {160, 0},
       3,
       {150, -10},
       {{{0, -10}, {75, -10}, {150, -10}, {150, 95}, {150, 200}, {75, 200}, {0, 200}, {0, 95}}},
       0,
       -10,
       150,
       210},
      {"handle 4 follows dx only",
       {160, 100},
       4,
       {171, 90},
       {{{0, 0}, {85, 0}, {171, 0}, {171, 100}, {171, 200}, {85, 200}, {0, 200}, {0, 100}}},
       0,
       0,
       171,
       200},
      {"handle 5",
       {160, 200},
       5,
       {170, 220},
       {{{0, 0}, {85, 0}, {170, 0}, {170, 110}, {170, 220}, {85, 220}, {0, 220}, {0, 110}}},
       0,
       0,
       170,
       220},
      {"handle 5 pulled past the opposite corner mirrors the frame",
       {160, 200},
       5,
       {-40, -50},
       {{{0, 0}, {-20, 0}, {-40, 0}, {-40, -25}, {-40, -50}, {-20, -50}, {0, -50}, {0, -25}}},
       0,
       0,
       40,
       50},
      {"handle 6",
       {80, 200},
       6,
       {70, 190},
       {{{0, 0}, {80, 0}, {160, 0}, {160, 95}, {160, 190}, {80, 190}, {0, 190}, {0, 95}}},
       0,
       0,
       160,
       190},
      {"handle 7",
       {0, 200},
       7,
       {-5, 205},
       {{{-5, 0}, {77, 0}, {160, 0}, {160, 102}, {160, 205}, {77, 205}, {-5, 205}, {-5, 102}}},
       -5,
       0,
       165,
       205},
      {"handle 8",
       {0, 100},
       8,
       {-7, 130},
       {{{-7, 0}, {76, 0}, {160, 0}, {160, 100}, {160, 200}, {76, 200}, {-7, 200}, {-7, 100}}},
       -7,
       0,
       167,
       200},
  };
  for (const ResizeCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new selector for each row keeps one resize from feeding into the next.
    Tkelselectbmp Selector(false, true);
    Selector.SetFrameRect(0, 0, 160, 200);
    ExpectResize(Selector, C);
    EXPECT_EQ(StoredFrame(Selector).Angle, 0);
  }
}

TEST(ResizeDrag, MirroredFrameStillHitsAndMoves) {
  Tkelselectbmp Selector(false, true);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(160, 200, ssLeft, Frame), 2);
  ASSERT_EQ(Selector.FrameMouseMove(-40, -50, ssLeft, Frame), 2);
  // After the mirroring, handle 1 is the bottom right corner on screen and the points run through
  // negative coordinates. The hit test must still find (-20, -30) inside: 5 for a hover, 6 for a
  // press.
  EXPECT_EQ(Selector.FrameMouseMove(-20, -30, 0, Frame), 5);
  EXPECT_EQ(Selector.FrameMouseDown(-20, -30, ssLeft, Frame), 6);
  EXPECT_EQ(Selector.FrameMouseMove(-10, -30, ssLeft, Frame), 6);
  EXPECT_EQ(Frame.Points[4], (TPoint{-30, -50}));
}

TEST(ResizeDrag, FarOffCornersAndLengthsStickAtTheRangeEnd) {
  Tkelselectbmp Selector(false, true);
  Selector.SetFrameRect(Min, Min, 100, 100);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(Min + 100, Min + 100, ssLeft, Frame), 2);
  EXPECT_EQ(Selector.FrameMouseMove(Max, Max, ssLeft, Frame), 2);
  // The middles come from (Min + Max) / 2 = -0.5, which drops to 0. The true side length,
  // 4294967295, does not fit and is held at Max.
  const Handles Expected = {
      {{Min, Min}, {0, Min}, {Max, Min}, {Max, 0}, {Max, Max}, {0, Max}, {Min, Max}, {Min, 0}}};
  EXPECT_EQ(PointsOf(Frame), Expected);
  EXPECT_EQ(Frame.Width, Max);
  EXPECT_EQ(Frame.Height, Max);
}

TEST(ResizeDrag, FarOffEdgeSlidesStickAtTheRangeEnd) {
  Tkelselectbmp Selector(false, true);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(80, 0, ssLeft, Frame), 2);
  EXPECT_EQ(Selector.FrameMouseMove(80, Min, ssLeft, Frame), 2);
  EXPECT_EQ(Frame.Points[2], (TPoint{160, Min}));
  EXPECT_EQ(Frame.Height, Max);
  // Here the mouse shift itself is clamped. Max - Min would be 4294967295 but sticks at Max, and
  // Min + Max = -1 is where the top edge lands. The height is then 200 - (-1) = 201.
  EXPECT_EQ(Selector.FrameMouseMove(80, Max, ssLeft, Frame), 2);
  EXPECT_EQ(Frame.Points[0], (TPoint{0, -1}));
  EXPECT_EQ(Frame.Points[2], (TPoint{160, -1}));
  EXPECT_EQ(Frame.Height, 201);
}

// A 200 x 100 frame about the origin turned clockwise by arctan(3/4) about its centre, so
// that every corner lands on whole pixels.
class TurnedFrame : public testing::Test {
protected:
  void SetUp() override {
    // SetFrameRect takes the top before the left, so this frame has Left -100 and Top -50.
    Selector.SetFrameRect(-50, -100, 200, 100);
    // The press lies outside handle 1, beyond the reach that would resize, so it turns. Seen from
    // the centre, the mouse goes from slope 0.5 to slope 2, and (2 - 0.5) / (1 + 2 * 0.5) = 0.75
    // is the tangent of the turn.
    ASSERT_EQ(Selector.FrameMouseDown(-110, -55, ssLeft, Turned), 4);
    ASSERT_EQ(Selector.FrameMouseMove(-50, -100, ssLeft, Turned), 4);
  }

  // With both switches on, a press on a handle resizes and one just outside it turns, so the tests
  // can do both to the same frame.
  Tkelselectbmp Selector{true, true};
  TSelectFrame Turned;
};

TEST_F(TurnedFrame, TurnsEveryHandleAboutTheCentre) {
  // With sine 0.6 and cosine 0.8, the corner (-100, -50) goes to (-80 + 30, -60 - 40) = (-50,
  // -100).
  const Handles Expected = {
      {{-50, -100}, {30, -40}, {110, 20}, {80, 60}, {50, 100}, {-30, 40}, {-110, -20}, {-80, -60}}};
  EXPECT_EQ(PointsOf(Turned), Expected);
  // A turn leaves Left and Top at the values of the upright frame; they no longer match handle 1.
  EXPECT_EQ(Turned.Left, -100);
  EXPECT_EQ(Turned.Top, -50);
  EXPECT_EQ(Turned.Width, 200);
  EXPECT_EQ(Turned.Height, 100);
  EXPECT_EQ(Turned.LastX, -50);
  EXPECT_EQ(Turned.LastY, -100);
  EXPECT_EQ(Turned.HandleIndex, 1);
  EXPECT_EQ(Turned.Mode, 4);
}

TEST_F(TurnedFrame, ReturnedRecordLagsOneAngleBehind) {
  EXPECT_EQ(Turned.Angle, 0);
  EXPECT_EQ(StoredFrame(Selector).Angle, -std::atan(0.75L));
  EXPECT_LT(StoredFrame(Selector).Angle, 0); // clockwise on screen
  // Not moving the mouse turns by nothing; the record now carries the angle of the last step.
  TSelectFrame Again;
  EXPECT_EQ(Selector.FrameMouseMove(-50, -100, ssLeft, Again), 4);
  EXPECT_EQ(PointsOf(Again), PointsOf(Turned));
  EXPECT_EQ(Again.Angle, -std::atan(0.75L));
}

TEST_F(TurnedFrame, ResizeKeepsEveryHandleOnTheTurnedRectangle) {
  // An edge handle follows one mouse axis and slides at right angles to its edge. Handle 2 takes
  // dy = -9, and the edge slope of 3/4 adds 9 * 3 / 4 = 6.75 to x, so (30, -40) becomes (37, -49)
  // whatever the mouse x is. Left and Top are refreshed only by some handles: 1, 3, 7 and 8 set
  // both, 2 sets Top alone, and 4, 5 and 6 leave the upright values.
  const ResizeCase Cases[] = {
      {"handle 1",
       {-50, -100},
       1,
       {-30, -90},
       {{{-30, -90}, {41, -36}, {112, 17}, {81, 58}, {50, 100}, {-21, 46}, {-92, -7}, {-61, -48}}},
       -30,
       -90,
       178,
       104},
      {"handle 2",
       {30, -40},
       2,
       {33, -49},
       {{{-43, -109},
         {37, -49},
         {117, 11},
         {83, 55},
         {50, 100},
         {-30, 40},
         {-110, -20},
         {-76, -64}}},
       -100,
       -109,
       200,
       111},
      {"handle 3",
       {110, 20},
       3,
       {120, 30},
       {{{-51, -98},
         {34, -34},
         {120, 30},
         {90, 69},
         {61, 108},
         {-24, 44},
         {-110, -20},
         {-80, -59}}},
       -51,
       -98,
       214,
       98},
      {"handle 4",
       {80, 60},
       4,
       {91, 57},
       {{{-50, -100},
         {35, -36},
         {121, 28},
         {91, 68},
         {61, 108},
         {-24, 44},
         {-110, -20},
         {-80, -60}}},
       -100,
       -50,
       214,
       100},
      {"handle 5",
       {50, 100},
       5,
       {60, 90},
       {{{-50, -100},
         {31, -39},
         {112, 21},
         {86, 55},
         {60, 90},
         {-21, 29},
         {-102, -31},
         {-76, -65}}},
       -100,
       -50,
       202,
       86},
      {"handle 6",
       {-30, 40},
       6,
       {-34, 51},
       {{{-50, -100},
         {30, -40},
         {110, 20},
         {76, 65},
         {42, 111},
         {-38, 51},
         {-118, -9},
         {-84, -54}}},
       -100,
       -50,
       200,
       114},
      {"handle 7",
       {-110, -20},
       7,
       {-120, -10},
       {{{-52, -101},
         {29, -40},
         {110, 20},
         {76, 65},
         {42, 111},
         {-39, 50},
         {-120, -10},
         {-86, -55}}},
       -52,
       -101,
       202,
       114},
      {"handle 8",
       {-80, -60},
       8,
       {-91, -55},
       {{{-61, -108},
         {24, -44},
         {110, 20},
         {80, 60},
         {50, 100},
         {-35, 36},
         {-121, -28},
         {-91, -68}}},
       -61,
       -108,
       214,
       100},
  };
  for (const ResizeCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    Tkelselectbmp Fresh(true, true);
    Fresh.SetFrameRect(-50, -100, 200, 100);
    TSelectFrame Frame;
    ASSERT_EQ(Fresh.FrameMouseDown(-110, -55, ssLeft, Frame), 4);
    ASSERT_EQ(Fresh.FrameMouseMove(-50, -100, ssLeft, Frame), 4);
    ExpectResize(Fresh, C);
    // The stored angle is taken again from the rounded corners, so it can drift slightly from the
    // turn. For handle 1 the slope becomes 107 / 142 instead of 3 / 4.
    EXPECT_EQ(StoredFrame(Fresh).Angle, AngleOf(StoredFrame(Fresh)));
  }
}

TEST(TurnDrag, CentreOfHandle7HalvesTheDiagonalOtherCornersCrossIt) {
  struct Case {
    const char *Name;
    TPoint Press;
    int Handle;
    TPoint Move;
    Handles Expected;
  };
  // True centre (-100.5, -50.5): the crossing rounds to (-100, -50), the halved diagonal
  // gives (-101, -51). Both steps turn by arctan(3/4) clockwise.
  const Case Cases[] = {
      {"handle 1 about the crossing of the diagonals",
       {-212, -106},
       1,
       {-150, -150},
       {{{-150, -151},
         {-69, -91},
         {11, -31},
         {-19, 9},
         {-50, 50},
         {-130, -10},
         {-211, -71},
         {-180, -111}}}},
      {"handle 7 about the halved diagonal",
       {-213, 5},
       7,
       {-211, -71},
       {{{-151, -151},
         {-70, -90},
         {10, -30},
         {-20, 10},
         {-51, 50},
         {-131, -10},
         {-212, -70},
         {-181, -110}}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Tkelselectbmp Selector(true, false);
    // Top -101 and Left -201 with odd lengths put the centre on half pixels, the only way to tell
    // the two centre rules apart. They show as one-pixel differences in the expected corners.
    Selector.SetFrameRect(-101, -201, 201, 101);
    TSelectFrame Frame;
    ASSERT_EQ(Selector.FrameMouseDown(C.Press.x, C.Press.y, ssLeft, Frame), 4);
    ASSERT_EQ(StoredFrame(Selector).HandleIndex, C.Handle);
    EXPECT_EQ(Selector.FrameMouseMove(C.Move.x, C.Move.y, ssLeft, Frame), 4);
    EXPECT_EQ(PointsOf(Frame), C.Expected);
    EXPECT_EQ(Frame.Left, -201);
    EXPECT_EQ(Frame.Top, -101);
    EXPECT_EQ(Frame.Width, 201);
    EXPECT_EQ(Frame.Height, 101);
    EXPECT_EQ(PointsOf(StoredFrame(Selector)), C.Expected);
  }
}

TEST(TurnDrag, PerpendicularLinesTurnAQuarter) {
  Tkelselectbmp Selector(true, false);
  Selector.SetFrameRect(-100, -80, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(-95, -95, ssLeft, Frame), 4);
  EXPECT_EQ(Selector.FrameMouseMove(95, -95, ssLeft, Frame), 4);
  // The mouse goes from slope 1 to slope -1, which takes the sine -1. Handle 1 therefore moves
  // from (-80, -100) to (-100, 80), a quarter turn counter-clockwise on screen.
  const Handles Expected = {
      {{-100, 80}, {-100, 0}, {-100, -80}, {0, -80}, {100, -80}, {100, 0}, {100, 80}, {0, 80}}};
  EXPECT_EQ(PointsOf(Frame), Expected);
  EXPECT_EQ(Frame.Width, 160);
  EXPECT_EQ(Frame.Height, 200);
  // The top edge is vertical now and its angle is stored as plus a quarter turn. AngleOf would
  // give the negative value for these corners, so the constant is spelled out.
  EXPECT_EQ(StoredFrame(Selector).Angle, std::numbers::pi_v<long double> / 2);
}

TEST(TurnDrag, SquaresBackWithinOnePixel) {
  struct Case {
    const char *Name;
    TPoint Move;
    Handles Expected;
    int ReturnedHeight;
    bool Squared;
  };
  // 101 x 200 frame about the origin, grabbed by the outer zone of handle 7.
  const Case Cases[] = {
      {"bottom edge tilted by one pixel is squared",
       {-2481, 4341},
       {{{-51, -99}, {0, -99}, {50, -99}, {50, 0}, {50, 100}, {0, 100}, {-51, 100}, {-51, 0}}},
       199,
       true},
      {"every edge tilted by two pixels stays",
       {-2479, 4341},
       {{{-51, -99}, {0, -100}, {50, -101}, {51, -1}, {52, 99}, {1, 100}, {-49, 101}, {-50, 1}}},
       200,
       false},
  };
  // The mouse ends about 5000 pixels from the centre, where 2 pixels in x change the turn by only
  // about 0.00035 radians. That is fine enough to push a rounded corner from one pixel of tilt to
  // two.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Tkelselectbmp Selector(true, false);
    Selector.SetFrameRect(-100, -50, 101, 200);
    TSelectFrame Frame;
    ASSERT_EQ(Selector.FrameMouseDown(-62, 106, ssLeft, Frame), 4);
    ASSERT_EQ(StoredFrame(Selector).HandleIndex, 7);
    EXPECT_EQ(Selector.FrameMouseMove(C.Move.x, C.Move.y, ssLeft, Frame), 4);
    EXPECT_EQ(PointsOf(Frame), C.Expected);
    EXPECT_EQ(Frame.Width, 101);
    // Squaring puts the top at -99 and the bottom at 100, so the returned height is measured as
    // 199. The tilted frame still measures 200 after rounding.
    EXPECT_EQ(Frame.Height, C.ReturnedHeight);
    const TSelectFrame Stored = StoredFrame(Selector);
    EXPECT_EQ(PointsOf(Stored), C.Expected);
    EXPECT_EQ(Stored.Height, 200); // a turn leaves the stored lengths alone
    EXPECT_EQ(Stored.LastX, C.Move.x);
    if (C.Squared) {
      EXPECT_EQ(Stored.Angle, 0);
    } else {
      EXPECT_EQ(Stored.Angle, AngleOf(Stored));
      EXPECT_GT(Stored.Angle, 0); // counter-clockwise on screen
    }
  }
}

TEST(TurnDrag, CollapsedFrameHasNoCentreAndStaysPut) {
  Tkelselectbmp Selector(true, false);
  // With a height of 0 both diagonals lie on the same line, so they have no crossing to turn
  // about. The step still returns 4, but even LastX and LastY stay at the press.
  Selector.SetFrameRect(0, 0, 100, 0);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(-10, -10, ssLeft, Frame), 4);
  const TSelectFrame Before = StoredFrame(Selector);
  EXPECT_EQ(Selector.FrameMouseMove(-10, 10, ssLeft, Frame), 4);
  ExpectSameFrame(Frame, Before);
  ExpectSameFrame(StoredFrame(Selector), Before);
}

TEST(TurnDrag, EdgeMiddleGrabChangesNothing) {
  Tkelselectbmp Selector(true, false);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(80, -10, ssLeft, Frame), 4);
  ASSERT_EQ(StoredFrame(Selector).HandleIndex, 2);
  const TSelectFrame Before = StoredFrame(Selector);
  // The sentinel shows that a step returning 0 still copies the stored frame into the record.
  Frame = SentinelFrame();
  EXPECT_EQ(Selector.FrameMouseMove(100, -30, ssLeft, Frame), 0);
  ExpectSameFrame(Frame, Before);
  ExpectSameFrame(StoredFrame(Selector), Before);
}

// Handle 1 stays at the press point and handle 5 follows the mouse, so Left and Top remain (50,
// 60) even when the frame extends to the left of it.
TEST(NewFrameDrag, StretchesFromThePressPoint) {
  Tkelselectbmp Selector(false, true);
  Selector.SetFrameRect(300, 300, 160, 200);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(50, 60, ssLeft, Frame), 7);
  EXPECT_EQ(Selector.FrameMouseMove(20, 100, ssLeft, Frame), 7);
  const Handles Expected = {
      {{50, 60}, {35, 60}, {20, 60}, {20, 80}, {20, 100}, {35, 100}, {50, 100}, {50, 80}}};
  EXPECT_EQ(PointsOf(Frame), Expected);
  EXPECT_EQ(Frame.Left, 50);
  EXPECT_EQ(Frame.Top, 60);
  EXPECT_EQ(Frame.Width, 30);
  EXPECT_EQ(Frame.Height, 40);
  EXPECT_EQ(Frame.Mode, 7);
  ExpectSameFrame(StoredFrame(Selector), Frame);

  // The second step stretches from the press point again, not from the previous mouse position.
  // The height is |30 - 60| = 30, with the frame now above its start.
  EXPECT_EQ(Selector.FrameMouseMove(80, 30, ssLeft, Frame), 7);
  const Handles Restretched = {
      {{50, 60}, {65, 60}, {80, 60}, {80, 45}, {80, 30}, {65, 30}, {50, 30}, {50, 45}}};
  EXPECT_EQ(PointsOf(Frame), Restretched);
  EXPECT_EQ(Frame.Width, 30);
  EXPECT_EQ(Frame.Height, 30);
}

TEST_F(TurnedFrame, NewFramePressKeepsLengthsAndAngleUntilTheFirstStep) {
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseDown(500, 500, ssLeft, Frame), 7);
  // The press starts a new frame but leaves the old lengths and angle in the record. Code that
  // reads them before the first step sees the former frame's values.
  EXPECT_EQ(Frame.Width, 200);
  EXPECT_EQ(Frame.Height, 100);
  EXPECT_EQ(Frame.Angle, -std::atan(0.75L));
  EXPECT_EQ(Selector.FrameMouseMove(520, 530, ssLeft, Frame), 7);
  EXPECT_EQ(Frame.Angle, 0);
  EXPECT_EQ(Frame.Width, 20);
  EXPECT_EQ(Frame.Height, 30);
  EXPECT_EQ(StoredFrame(Selector).Angle, 0);
}

} // namespace
} // namespace quadrel
