// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelselectimage1.h"

#include "FrameTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace quadrel {
namespace {

// Pins down how a Tkelselectbmp, built with a turn switch and a resize switch, lays out a frame
// with eight handles and answers mouse moves and presses. A typical check places a frame with
// SetFrameRect(), sends one FrameMouseMove() or FrameMouseDown(), then compares the returned code,
// the record handed back through the last argument and the one StoredFrame() reads out. The two
// records can differ, because a press may go on changing the stored one after the copy was made.
// The code tables are indexed by position in AllSwitches, so its order and their columns must
// change together. Since a press leaves a mode behind that decides later moves, the table-driven
// checks build a fresh selector for each point and switch pair.
struct Switches {
  const char *Name;
  bool CanTurn;
  bool CanResize;
};

// The order of the expected codes in the tables below.
constexpr Switches AllSwitches[] = {
    {"both off", false, false},
    {"resize only", false, true},
    {"turn only", true, false},
    {"both on", true, true},
};

TEST(SetFrameRect, PlacesTheEightHandles) {
  struct Case {
    const char *Name;
    int Top, Left, Width, Height;
    // Clockwise from the top-left corner, corners and edge middles in turn. HandleIndex counts
    // from 1, so handle 5, the bottom-right corner, is Points[4]; 0 means no handle.
    Handles Expected;
  };
  // The middles come from integer division, which drops the fraction toward zero: width 161 from
  // left 20 puts the middle at 20 + 80 = 100, and width -161 from 0 puts it at -80, where a right
  // shift would give -81.
  const Case Cases[] = {
      {"start-up frame",
       0,
       0,
       160,
       200,
       {{{0, 0}, {80, 0}, {160, 0}, {160, 100}, {160, 200}, {80, 200}, {0, 200}, {0, 100}}}},
      {"odd sizes halve down, top before left",
       10,
       20,
       161,
       201,
       {{{20, 10},
         {100, 10},
         {181, 10},
         {181, 110},
         {181, 211},
         {100, 211},
         {20, 211},
         {20, 110}}}},
      {"negative sizes halve toward zero",
       0,
       0,
       -161,
       -3,
       {{{0, 0}, {-80, 0}, {-161, 0}, {-161, -1}, {-161, -3}, {-80, -3}, {0, -3}, {0, -1}}}},
      {"zero size", 5, 6, 0, 0, {{{6, 5}, {6, 5}, {6, 5}, {6, 5}, {6, 5}, {6, 5}, {6, 5}, {6, 5}}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Tkelselectbmp Selector(false, false);
    Selector.SetFrameRect(C.Top, C.Left, C.Width, C.Height);
    const TSelectFrame Frame = StoredFrame(Selector);
    EXPECT_EQ(PointsOf(Frame), C.Expected);
    EXPECT_EQ(Frame.Top, C.Top);
    EXPECT_EQ(Frame.Left, C.Left);
    EXPECT_EQ(Frame.Width, C.Width);
    EXPECT_EQ(Frame.Height, C.Height);
    EXPECT_TRUE(Frame.Active);
    EXPECT_EQ(Frame.HandleIndex, 0);
    EXPECT_EQ(Frame.Mode, 0);
    EXPECT_EQ(Frame.Angle, 0);
  }
}

// The top middle would lie at 2147483600 + 50 = 2147483650, three past the largest int, so the sum
// has to be made in a wider type and then clamped. Plain int arithmetic would overflow, which is
// undefined behaviour.
TEST(SetFrameRect, CornersFarOffTheViewStickAtTheRangeEnd) {
  Tkelselectbmp Selector(false, false);
  Selector.SetFrameRect(0, 2147483600, 100, 20);
  const TSelectFrame Frame = StoredFrame(Selector);
  EXPECT_EQ(Frame.Points[1], (TPoint{2147483647, 0}));
  EXPECT_EQ(Frame.Points[4], (TPoint{2147483647, 20}));
}

TEST(Tkelselectbmp, StartsWithTheAllZeroRecord) {
  for (const Switches &S : AllSwitches) {
    SCOPED_TRACE(S.Name);
    const Tkelselectbmp Selector(S.CanTurn, S.CanResize);
    // Filled beforehand, so that the comparison tests what GetFrame() writes and not what a new
    // record happens to hold.
    TSelectFrame Frame = SentinelFrame();
    Selector.GetFrame(Frame);
    ExpectSameFrame(Frame, TSelectFrame{});
    EXPECT_FALSE(Frame.Active);
  }
}

TEST(SetFrameRect, ClearsTheHoverButKeepsTheMousePoint) {
  Tkelselectbmp Selector(true, true);
  Selector.SetFrameRect(0, 0, 160, 200);
  TSelectFrame Frame;
  // (2, 3) lies within 5 pixels of handle 1 at (0, 0), so this hover stores handle 1, mode 1 and
  // the mouse point. Without it the zeros checked below would prove nothing.
  ASSERT_EQ(Selector.FrameMouseMove(2, 3, 0, Frame), 1);
  Selector.SetFrameRect(50, 60, 10, 10);
  Frame = StoredFrame(Selector);
  EXPECT_EQ(Frame.HandleIndex, 0);
  EXPECT_EQ(Frame.Mode, 0);
  EXPECT_EQ(Frame.LastX, 2);
  EXPECT_EQ(Frame.LastY, 3);
}

// Frame from (100, 100) to (260, 300); handles at (100, 100), (180, 100), (260, 100),
// (260, 200), (260, 300), (180, 300), (100, 300), (100, 200).
class HitTest : public testing::Test {
protected:
  static constexpr int Top = 100;
  static constexpr int Left = 100;
  static constexpr int Width = 160;
  static constexpr int Height = 200;

  // Hands out a new selector by value, so that a mode or mouse point left by one check cannot leak
  // into the next.
  static Tkelselectbmp MakeSelector(const Switches &S) {
    Tkelselectbmp Selector(S.CanTurn, S.CanResize);
    Selector.SetFrameRect(Top, Left, Width, Height);
    return Selector;
  }
};

// One mouse position with its expected codes, one per entry of AllSwitches. A hover code is one
// less than the code of the matching press: 1 and 2 for resizing, 3 and 4 for turning, 5 and 6 for
// the inside. Press code 7 starts a new frame, and hover code 0 reports nothing to grab.
struct HitCase {
  const char *Name;
  TPoint At;
  int Hover[4];
  int Press[4];
};

// The zones are squares around a handle: up to 5 pixels off on both axes is inner and resizes,
// otherwise up to 20 is outer and turns. So (105, 105) is inner and (106, 105) outer. A zone whose
// switch is off falls through to the inside test, and outside the frame a press then gives 7, or 6
// with both switches off.
const HitCase HitCases[] = {
    {"inside, clear of handles", {180, 200}, {5, 5, 5, 5}, {6, 6, 6, 6}},
    {"on the top-left corner, outside", {100, 100}, {0, 1, 0, 1}, {6, 2, 7, 2}},
    {"inner zone of handle 1, inside", {105, 105}, {5, 1, 5, 1}, {6, 2, 6, 2}},
    {"inner zone of handle 1, outside", {95, 95}, {0, 1, 0, 1}, {6, 2, 7, 2}},
    {"outer zone of handle 1, inside", {115, 115}, {5, 5, 3, 3}, {6, 6, 4, 4}},
    {"outer zone of handle 1, outside", {85, 85}, {0, 0, 3, 3}, {6, 7, 4, 4}},
    {"6 pixels right of handle 1 is outer", {106, 105}, {5, 5, 3, 3}, {6, 6, 4, 4}},
    {"6 pixels below handle 1 is outer", {94, 106}, {0, 0, 3, 3}, {6, 7, 4, 4}},
    {"21 pixels from handle 1 is clear", {79, 100}, {0, 0, 0, 0}, {6, 7, 7, 7}},
    {"far outside", {500, 500}, {0, 0, 0, 0}, {6, 7, 7, 7}},
    {"left edge between handles counts out", {100, 150}, {0, 0, 0, 0}, {6, 7, 7, 7}},
    {"bottom edge between handles counts out", {140, 300}, {0, 0, 0, 0}, {6, 7, 7, 7}},
    {"top edge between handles counts in", {140, 100}, {5, 5, 5, 5}, {6, 6, 6, 6}},
    {"right edge between handles counts in", {260, 150}, {5, 5, 5, 5}, {6, 6, 6, 6}},
    {"inner zone of handle 5, outside", {262, 303}, {0, 1, 0, 1}, {6, 2, 7, 2}},
};

TEST_F(HitTest, HoverCodesForEverySwitchCombination) {
  for (const HitCase &C : HitCases) {
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(testing::Message() << C.Name << ", " << AllSwitches[I].Name);
      Tkelselectbmp Selector = MakeSelector(AllSwitches[I]);
      const TSelectFrame Before = StoredFrame(Selector);
      TSelectFrame Frame = SentinelFrame();
      const int Code = Selector.FrameMouseMove(C.At.x, C.At.y, 0, Frame);
      EXPECT_EQ(Code, C.Hover[I]);
      const TSelectFrame After = StoredFrame(Selector);
      if (Code == 1 || Code == 3) {
        TSelectFrame Expected = Before;
        // The points in the table that reach a handle lie near handle 1 or handle 5, and x = 200
        // separates the two. A new row near another handle needs a different rule here and in the
        // press test.
        Expected.HandleIndex = 1 + (C.At.x > 200 ? 4 : 0);
        Expected.Mode = Code;
        Expected.LastX = C.At.x;
        Expected.LastY = C.At.y;
        ExpectSameFrame(After, Expected);
        ExpectSameFrame(Frame, Expected);
      } else {
        // A hover over the inside or over nothing must leave the stored record alone, mouse point
        // included.
        ExpectSameFrame(After, Before);
      }
      // For code 0 the contents of Frame are left unchecked here, since they depend on how the
      // search ended; UnusableInnerZoneLeavesACopyInFrame covers one such case.
      if (Code == 5) {
        ExpectSameFrame(Frame, Before);
      }
    }
  }
}

TEST_F(HitTest, PressCodesForEverySwitchCombination) {
  for (const HitCase &C : HitCases) {
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(testing::Message() << C.Name << ", " << AllSwitches[I].Name);
      Tkelselectbmp Selector = MakeSelector(AllSwitches[I]);
      const TSelectFrame Before = StoredFrame(Selector);
      TSelectFrame Frame = SentinelFrame();
      const int Code = Selector.FrameMouseDown(C.At.x, C.At.y, ssLeft, Frame);
      EXPECT_EQ(Code, C.Press[I]);
      const TSelectFrame After = StoredFrame(Selector);
      EXPECT_TRUE(After.Active);
      EXPECT_EQ(After.Mode, Code);
      EXPECT_EQ(After.LastX, C.At.x);
      EXPECT_EQ(After.LastY, C.At.y);
      const int Handle = Code == 2 || Code == 4 ? 1 + (C.At.x > 200 ? 4 : 0) : 0;
      EXPECT_EQ(After.HandleIndex, Handle);
      // Starting a frame moves Left and Top to the press and collapses the eight points onto it,
      // yet Width and Height keep the old 160 and 200. Code that needs the current size must
      // therefore take it from the points.
      if (Code == 7) {
        EXPECT_EQ(After.Left, C.At.x);
        EXPECT_EQ(After.Top, C.At.y);
        EXPECT_EQ(After.Width, Width);
        EXPECT_EQ(After.Height, Height);
        for (const TPoint &Point : After.Points) {
          EXPECT_EQ(Point, C.At);
        }
        ExpectSameFrame(Frame, After);
      } else {
        EXPECT_EQ(PointsOf(After), PointsOf(Before));
        EXPECT_EQ(PointsOf(Frame), PointsOf(Before));
      }
    }
  }
}

TEST_F(HitTest, ModifierKeysAndOtherButtonsMakeNoDifference) {
  // Leaves out ssLeft, the one flag that matters: the hover below must still count as a move
  // without a drag, and the press adds the flag itself.
  const TShiftState Noise = ssShift | ssAlt | ssCtrl | ssRight | ssMiddle | ssDouble;
  for (const HitCase &C : HitCases) {
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(testing::Message() << C.Name << ", " << AllSwitches[I].Name);
      Tkelselectbmp Hovered = MakeSelector(AllSwitches[I]);
      TSelectFrame Frame;
      EXPECT_EQ(Hovered.FrameMouseMove(C.At.x, C.At.y, Noise, Frame), C.Hover[I]);
      Tkelselectbmp Pressed = MakeSelector(AllSwitches[I]);
      EXPECT_EQ(Pressed.FrameMouseDown(C.At.x, C.At.y, Noise | ssLeft, Frame), C.Press[I]);
    }
  }
}

// A press without ssLeft returns 0 before it touches anything, so neither the caller's record nor
// the stored one may change, even at (500, 500), where a left press with a switch on would start a
// new frame.
TEST_F(HitTest, PressWithoutTheLeftButtonChangesNothing) {
  for (const Switches &S : AllSwitches) {
    SCOPED_TRACE(S.Name);
    Tkelselectbmp Selector = MakeSelector(S);
    TSelectFrame Frame;
    ASSERT_EQ(Selector.FrameMouseDown(180, 200, ssLeft, Frame), 6);
    const TSelectFrame Before = StoredFrame(Selector);
    for (const TShiftState Shift : {TShiftState{0}, ssRight, ssMiddle, ssRight | ssShift}) {
      Frame = SentinelFrame();
      EXPECT_EQ(Selector.FrameMouseDown(500, 500, Shift, Frame), 0);
      ExpectSameFrame(Frame, SentinelFrame());
      ExpectSameFrame(StoredFrame(Selector), Before);
    }
    // The earlier press still decides the drag.
    EXPECT_EQ(Selector.FrameMouseMove(190, 200, ssLeft, Frame), 6);
  }
}

// (105, 105) is both inside the frame and in the inner zone of handle 1. The press first stores
// mode 6 with the mouse point, then finds the handle, copies the record out and only then stores
// handle 1 and mode 2. Callers that need the final mode must use the return value or read the
// stored record.
TEST_F(HitTest, PressRecordsTheMoveGrabBeforeAHandleTakesIt) {
  Tkelselectbmp Selector = MakeSelector(AllSwitches[1]);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseMove(180, 200, 0, Frame), 5);
  EXPECT_EQ(Selector.FrameMouseDown(105, 105, ssLeft, Frame), 2);
  // Frame was copied when the handle was found, after the inside hit had been recorded.
  EXPECT_EQ(Frame.HandleIndex, 0);
  EXPECT_EQ(Frame.Mode, 6);
  EXPECT_EQ(Frame.LastX, 105);
  EXPECT_EQ(Frame.LastY, 105);
  const TSelectFrame Stored = StoredFrame(Selector);
  EXPECT_EQ(Stored.HandleIndex, 1);
  EXPECT_EQ(Stored.Mode, 2);
}

// (85, 85) is outside the frame, so no inside hit is stored before the handle is found, and the
// copy still shows mode 0 and no mouse point.
TEST_F(HitTest, PressOnAHandleOutsideShowsTheStateBeforeThePress) {
  Tkelselectbmp Selector = MakeSelector(AllSwitches[3]);
  TSelectFrame Frame;
  ASSERT_EQ(Selector.FrameMouseMove(180, 200, 0, Frame), 5);
  EXPECT_EQ(Selector.FrameMouseDown(85, 85, ssLeft, Frame), 4);
  EXPECT_EQ(Frame.HandleIndex, 0);
  EXPECT_EQ(Frame.Mode, 0);
  EXPECT_EQ(Frame.LastX, 0);
  EXPECT_EQ(StoredFrame(Selector).Mode, 4);
}

// With both switches off a press grabs the whole frame wherever it lands, and the copy is made
// before the grab is stored.
TEST_F(HitTest, MovePressHandsBackTheFrameBeforeThePress) {
  for (const TPoint At : {TPoint{180, 200}, TPoint{500, 500}}) {
    SCOPED_TRACE(testing::PrintToString(At));
    Tkelselectbmp Selector = MakeSelector(AllSwitches[0]);
    TSelectFrame Frame;
    ASSERT_EQ(Selector.FrameMouseDown(At.x, At.y, ssLeft, Frame), 6);
    EXPECT_EQ(Frame.Mode, 0);
    EXPECT_EQ(Frame.LastX, 0);
    EXPECT_EQ(Frame.LastY, 0);
    EXPECT_EQ(StoredFrame(Selector).Mode, 6);
  }
}

// (100, 100) sits on handle 1, but with resizing off the inner zone cannot be used. The search has
// already copied the record out by then, so Frame is overwritten although the code is 0.
TEST_F(HitTest, UnusableInnerZoneLeavesACopyInFrame) {
  Tkelselectbmp Selector = MakeSelector(AllSwitches[2]);
  TSelectFrame Frame = SentinelFrame();
  EXPECT_EQ(Selector.FrameMouseMove(100, 100, 0, Frame), 0);
  ExpectSameFrame(Frame, StoredFrame(Selector));
}

TEST(HitTestSmallFrame, OverlappingZonesGoToTheLowestUsableHandle) {
  struct Case {
    const char *Name;
    bool CanTurn, CanResize;
    TPoint At;
    int Code, Handle;
  };
  // Handles at (0, 0), (5, 0), (10, 0), (10, 5), (10, 10), (5, 10), (0, 10), (0, 5).
  const Case Cases[] = {
      {"resize: lowest inner zone", false, true, {4, 4}, 2, 1},
      {"resize: two inner zones, the lower wins", false, true, {3, 2}, 2, 1},
      {"resize: outer zones are passed over", false, true, {9, 9}, 2, 4},
      {"turn only: unusable inner zones are passed over", true, false, {-3, -3}, 4, 2},
      {"both: the lowest handle wins, outer zone or not", true, true, {9, 9}, 4, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Tkelselectbmp Selector(C.CanTurn, C.CanResize);
    Selector.SetFrameRect(0, 0, 10, 10);
    TSelectFrame Frame;
    EXPECT_EQ(Selector.FrameMouseDown(C.At.x, C.At.y, ssLeft, Frame), C.Code);
    EXPECT_EQ(StoredFrame(Selector).HandleIndex, C.Handle);
  }
}

// After code 7 the eight zones coincide, so the lowest handle answers. For turning that leaves a
// square ring: 0 pixels off gives nothing, 6 and 20 give code 3, and 21 is clear again.
TEST(HitTestCollapsedFrame, AllHandlesShareThePressPoint) {
  {
    SCOPED_TRACE("resize only");
    Tkelselectbmp Selector(false, true);
    Selector.SetFrameRect(0, 0, 160, 200);
    TSelectFrame Frame;
    ASSERT_EQ(Selector.FrameMouseDown(500, 400, ssLeft, Frame), 7);
    EXPECT_EQ(Selector.FrameMouseMove(500, 400, 0, Frame), 1);
    EXPECT_EQ(Frame.HandleIndex, 1);
  }
  {
    SCOPED_TRACE("turn only");
    Tkelselectbmp Selector(true, false);
    Selector.SetFrameRect(0, 0, 160, 200);
    TSelectFrame Frame;
    ASSERT_EQ(Selector.FrameMouseDown(500, 400, ssLeft, Frame), 7);
    EXPECT_EQ(Selector.FrameMouseMove(500, 400, 0, Frame), 0);
    EXPECT_EQ(Selector.FrameMouseMove(506, 400, 0, Frame), 3);
    EXPECT_EQ(Selector.FrameMouseMove(480, 420, 0, Frame), 3);
    EXPECT_EQ(Selector.FrameMouseMove(479, 400, 0, Frame), 0);
  }
}

// Before any SetFrameRect() the record is inactive and a hover returns without writing to Frame. A
// left press then starts a frame if either switch is on; with both off there is nothing to move
// and it returns 0.
TEST(HitTestInactive, OnlyASwitchLetsAPressStartAFrame) {
  const int Expected[] = {0, 7, 7, 7};
  for (int I = 0; I < 4; ++I) {
    SCOPED_TRACE(AllSwitches[I].Name);
    Tkelselectbmp Selector(AllSwitches[I].CanTurn, AllSwitches[I].CanResize);
    TSelectFrame Frame = SentinelFrame();
    EXPECT_EQ(Selector.FrameMouseMove(0, 0, 0, Frame), 0);
    ExpectSameFrame(Frame, SentinelFrame());
    EXPECT_EQ(Selector.FrameMouseDown(0, 0, ssLeft, Frame), Expected[I]);
    EXPECT_EQ(StoredFrame(Selector).Active, Expected[I] == 7);
  }
}

// A zone edge computed as Min - 5 would wrap in int, and so would the distance between the two
// ends of the range. The hover on handle 1 and the press at the far corner therefore hold only if
// the zones are compared in wider arithmetic.
TEST(HitTestFarOff, ZonesNearTheRangeEndsDoNotOverflow) {
  constexpr int Min = std::numeric_limits<int>::min();
  Tkelselectbmp Selector(false, true);
  Selector.SetFrameRect(Min, Min, 10, 10);
  TSelectFrame Frame;
  EXPECT_EQ(Selector.FrameMouseMove(Min, Min, 0, Frame), 1);
  EXPECT_EQ(Selector.FrameMouseDown(2147483647, 2147483647, ssLeft, Frame), 7);
}

} // namespace
} // namespace quadrel
