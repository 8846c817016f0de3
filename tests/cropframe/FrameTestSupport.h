// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelTypes.h"
#include "kelselectimage1.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <ostream>

namespace quadrel {

inline void PrintTo(const TPoint &Point, std::ostream *Out) {
  *Out << '(' << Point.x << ", " << Point.y << ')';
}

using Handles = std::array<TPoint, 8>;

inline Handles PointsOf(const TSelectFrame &Frame) {
  Handles Points;
  std::copy(std::begin(Frame.Points), std::end(Frame.Points), Points.begin());
  return Points;
}

inline TSelectFrame StoredFrame(const Tkelselectbmp &Selector) {
  TSelectFrame Frame;
  Selector.GetFrame(Frame);
  return Frame;
}

// A record no operation would produce, to show that a call left the caller's copy alone.
inline TSelectFrame SentinelFrame() {
  TSelectFrame Frame{};
  std::fill(std::begin(Frame.Points), std::end(Frame.Points), TPoint{-7, 7});
  Frame.Top = 11;
  Frame.Left = 12;
  Frame.Width = 13;
  Frame.Height = 14;
  Frame.HandleIndex = 15;
  Frame.Mode = 16;
  Frame.Active = true;
  Frame.LastX = 17;
  Frame.LastY = 18;
  Frame.Angle = 19;
  return Frame;
}

inline void ExpectSameFrame(const TSelectFrame &Actual, const TSelectFrame &Expected) {
  EXPECT_EQ(PointsOf(Actual), PointsOf(Expected));
  EXPECT_EQ(Actual.Top, Expected.Top);
  EXPECT_EQ(Actual.Left, Expected.Left);
  EXPECT_EQ(Actual.Width, Expected.Width);
  EXPECT_EQ(Actual.Height, Expected.Height);
  EXPECT_EQ(Actual.HandleIndex, Expected.HandleIndex);
  EXPECT_EQ(Actual.Mode, Expected.Mode);
  EXPECT_EQ(Actual.Active, Expected.Active);
  EXPECT_EQ(Actual.LastX, Expected.LastX);
  EXPECT_EQ(Actual.LastY, Expected.LastY);
  EXPECT_EQ(Actual.Angle, Expected.Angle);
}

} // namespace quadrel
