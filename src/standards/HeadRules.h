// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each ID-photo standard wants the head, as ranges with the value the placement aims at
// and where each number comes from. Placement and the check both read these, so a photo the
// program places meets what its check judges.

#include <limits>

namespace quadrel {

// Which head rules a size follows.
enum class TPlacementRule {
  Ga461, // 居民身份证, GA 461
  Icao,  // 35 x 45 passport and visa photos
  Us,    // US passport and visa, 2 x 2 in
  Head,  // 一寸, 二寸 and custom sizes: the program's own convention
  Chsi,  // 学信网 学历照片, CHSI's 480 x 640 geometry
};

inline constexpr double Open = std::numeric_limits<double>::infinity();
inline constexpr double NoAim = std::numeric_limits<double>::quiet_NaN();

// What a band is for: the placement aims at it, the check judges it, or both.
using TBandUse = unsigned;
inline constexpr TBandUse buAimed = 1;
inline constexpr TBandUse buJudged = 2;

// A range a rule allows, from Low to High (Open where it has no end), and the value placement
// aims at (NoAim: it only keeps within the range).
struct TBand {
  double Low = -Open;
  double Aim = NoAim;
  double High = Open;
  // The numbers are pixels of a side OfPixels long (the standard's own photo), to scale to the
  // photo's side; 0: shares of the side, 0 to 1.
  int OfPixels = 0;
  const char *Source = nullptr; // where the numbers are published, or why they are the program's
  bool Own = false;             // the program's own choice, not claimed in a standard's name
  TBandUse Use = buAimed | buJudged;

  bool IsSet() const { return Source != nullptr; }
  bool HasAim() const { return Aim == Aim; }
  bool Aimed() const { return IsSet() && (Use & buAimed) != 0; }
  bool Judged() const { return IsSet() && (Use & buJudged) != 0; }
  // Low, Aim and High scaled to a side of Side pixels.
  double LowOn(double Side) const { return Scaled(Low, Side); }
  double AimOn(double Side) const { return Scaled(Aim, Side); }
  double HighOn(double Side) const { return Scaled(High, Side); }

private:
  double Scaled(double Value, double Side) const {
    return OfPixels > 0 ? Value / OfPixels * Side : Value * Side;
  }
};

// What the head's size is measured as.
enum class THeadMeasure {
  FaceWidth,   // landmark 0 to 16, of the photo's width
  ChinToCrown, // chin to the crown without hair (one eye-to-chin distance above the eyes)
  ChinToHair,  // chin to the top of the hair
};

struct THeadRules {
  THeadMeasure HeadBy = THeadMeasure::ChinToHair;
  TBand Head; // of the width for FaceWidth, else of the height
  // Of the height; unset bands are not part of the rule. The first set one of HairMargin,
  // CrownMargin and EyeAboveBottom with an aim places the frame's top; EyeBelowTop and an
  // EyeAboveBottom without an aim bound it and win over it.
  TBand HairMargin;     // the top of the hair below the top edge
  TBand CrownMargin;    // the crown below the top edge
  TBand EyeAboveBottom; // the eye line above the bottom edge
  TBand EyeBelowTop;    // the eye line below the top edge
  TBand Roll;           // the eye line's angle, degrees either way
};

const THeadRules &HeadRules(TPlacementRule Rule);

} // namespace quadrel
