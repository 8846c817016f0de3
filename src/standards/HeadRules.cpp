// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadRules.h"

namespace quadrel {

namespace {

constexpr const char *Ga461 = "GA 461-2004, as quoted on wwpfw.com/waihuikaihu/91836.html and "
                              "szwlxq.com/blog/post/8041.html";
constexpr const char *Chsi = "CHSI 学历照片, size.gaitubao.com/1546.html";
constexpr const char *Own = "the program's own";

// ISO/IEC 19794-5:2011 7.2.2: roll within 8 degrees either way (docs.visionlabs.ai; LUNA's ISO
// example "head_roll" min -8, max 8).
constexpr TBand IsoRoll{.Low = -8, .High = 8, .Source = "ISO/IEC 19794-5:2011 7.2.2"};

// GA 461: the face 207 +/- 14 px wide, the hair's top 7-21 px below the top edge of the
// 358 x 441 photo, the eye line at least 207 px above its bottom edge; the eye line wins.
constexpr THeadRules Ga461Rules{
    .HeadBy = THeadMeasure::FaceWidth,
    .Head = {.Low = 193, .Aim = 207, .High = 221, .OfPixels = 358, .Source = Ga461},
    .HairMargin = {.Low = 7, .Aim = 14, .High = 21, .OfPixels = 441, .Source = Ga461},
    .EyeAboveBottom = {.Low = 207, .OfPixels = 441, .Source = Ga461},
    .Roll = IsoRoll,
};

// ICAO 9303's photo guideline: chin to crown 70-80 % of the height, the crown being the top of
// the head without hair. ICAO names no top margin: 10 % above the crown and no less than 3 mm
// of the 45 are the program's own. No source gives an eye line, so none is judged.
constexpr THeadRules IcaoRules{
    .HeadBy = THeadMeasure::ChinToCrown,
    .Head = {.Low = 0.70, .Aim = 0.75, .High = 0.80, .Source = "ICAO 9303 photo guideline"},
    .CrownMargin = {.Low = 3.0 / 45, .Aim = 0.10, .Source = Own, .Own = true, .Use = buAimed},
    .Roll = IsoRoll,
};

// The State Department: chin to top of head 1 to 1 3/8 in of the 2 in photo (50-68.75 %)
// (bg.usembassy.gov/visas/nonimmigrant-visas/photo-requirements/); the eyes 1 1/8 to 1 3/8 in
// above the bottom edge (56.25-68.75 %; getawaytips.azcentral.com, accimm.com). The aims, 60 %
// and 62.5 %, are the program's, inside the ranges.
constexpr THeadRules UsRules{
    .HeadBy = THeadMeasure::ChinToHair,
    .Head = {.Low = 0.50,
             .Aim = 0.60,
             .High = 0.6875,
             .Source = "bg.usembassy.gov photo requirements"},
    .EyeAboveBottom = {.Low = 0.5625,
                       .Aim = 0.625,
                       .High = 0.6875,
                       .Source = "getawaytips.azcentral.com, accimm.com (secondary)"},
    .Roll = IsoRoll,
};

// 一寸 and 二寸 follow no published geometry: the print shops' "头部占照片尺寸的2/3" (ypanso.net,
// bjdnbx.com) is a rough share, so chin to hair 62 % +/- 5 points, 11 % above the hair and no
// less than 6 % are the program's own.
constexpr THeadRules HeadRulesOwn{
    .HeadBy = THeadMeasure::ChinToHair,
    .Head = {.Low = 0.57, .Aim = 0.62, .High = 0.67, .Source = Own, .Own = true},
    .HairMargin = {.Low = 0.06, .Aim = 0.11, .Source = Own, .Own = true, .Use = buAimed},
    .Roll = IsoRoll,
};

// CHSI on its 480 x 640 photo: 头顶发际 50-110 px from the top, 眼睛 200-300 px from the top,
// 脸宽 180-300 px. The aims, the middles, are the program's.
constexpr THeadRules ChsiRules{
    .HeadBy = THeadMeasure::FaceWidth,
    .Head = {.Low = 180, .Aim = 240, .High = 300, .OfPixels = 480, .Source = Chsi},
    .HairMargin = {.Low = 50, .Aim = 80, .High = 110, .OfPixels = 640, .Source = Chsi},
    .EyeBelowTop = {.Low = 200, .High = 300, .OfPixels = 640, .Source = Chsi},
    .Roll = IsoRoll,
};

} // namespace

const THeadRules &HeadRules(TPlacementRule Rule) {
  switch (Rule) {
  case TPlacementRule::Ga461:
    return Ga461Rules;
  case TPlacementRule::Icao:
    return IcaoRules;
  case TPlacementRule::Us:
    return UsRules;
  case TPlacementRule::Chsi:
    return ChsiRules;
  case TPlacementRule::Head:
    break;
  }
  return HeadRulesOwn;
}

} // namespace quadrel
