// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadChecks.h"

#include <cmath>
#include <limits>

namespace quadrel {

namespace {

constexpr double Unbounded = std::numeric_limits<double>::infinity();

// ICAO's portrait guidance wants the head level; 5 degrees is the tighter of the usual limits
// (ISO/IEC 19794-5:2011, 7.2.2, allows 8 of roll).
constexpr double MaxRollDegrees = 5.0;

QString Pixels(double Value) {
  return QStringLiteral("%1 像素").arg(Value, 0, 'f', 0);
}

QString Percent(double Share) {
  return QStringLiteral("%1 %").arg(100.0 * Share, 0, 'f', 1);
}

QString Range(double Low, double High, QString (*Show)(double)) {
  if (High == Unbounded) {
    return QStringLiteral("≥ %1").arg(Show(Low));
  }
  return QStringLiteral("%1 – %2").arg(Show(Low), Show(High));
}

TCheckItem InPixels(const QString &Name, double Value, double Low, double High) {
  return {Name, Pixels(Value), Range(Low, High, Pixels), Value >= Low - 0.5 && Value <= High + 0.5};
}

TCheckItem InShares(const QString &Name, double Share, double Low, double High) {
  // Half a percentage point of slack for the landmarks' own scatter.
  return {Name, Percent(Share), Range(Low, High, Percent),
          Share >= Low - 0.005 && Share <= High + 0.005};
}

const QString HeadHeight = QStringLiteral("头部高度");
const QString TopMargin = QStringLiteral("头顶距上边");
const QString EyeHeight = QStringLiteral("眼睛高度");

} // namespace

std::vector<TCheckItem> HeadItems(const TFaceMeasure &Face, QSize Photo, TPlacementRule Rule) {
  const double W = Photo.width();
  const double H = Photo.height();
  const double EyeY = EyeLineY(Face);
  const double EyeAbove = (H - EyeY) / H; // the eye line's height above the bottom edge
  const double ChinToHair = (Face.Chin.y() - Face.HairTop) / H;
  std::vector<TCheckItem> Items;
  switch (Rule) {
  case TPlacementRule::Ga461: {
    // GA 461: the face 207 +/- 14 px wide and the hair's top 7-21 px below the top edge of the
    // 358 x 441 photo, the eye line at least 207 px above its bottom edge.
    Items.push_back(
        InPixels(QStringLiteral("脸宽"), Face.FaceWidth, 193.0 / 358.0 * W, 221.0 / 358.0 * W));
    if (Face.HairTopFound) {
      Items.push_back(InPixels(TopMargin, Face.HairTop, 7.0 / 441.0 * H, 21.0 / 441.0 * H));
    }
    Items.push_back(InPixels(QStringLiteral("眼睛距下边"), H - EyeY, 207.0 / 441.0 * H, Unbounded));
    break;
  }
  case TPlacementRule::Icao:
    // ICAO 9303 Part 3: chin to crown 70-80 % of the height, the crown one eye-to-chin distance
    // above the eyes; ISO/IEC 19794-5 (full frontal): the eye line 50-70 % of the height above
    // the bottom edge.
    Items.push_back(InShares(HeadHeight, 2.0 * (Face.Chin.y() - EyeY) / H, 0.70, 0.80));
    Items.push_back(InShares(EyeHeight, EyeAbove, 0.50, 0.70));
    break;
  case TPlacementRule::Us:
    // travel.state.gov: chin to top of head 1 to 1 3/8 in of 2 in, the eyes 1 1/8 to 1 3/8 in
    // above the bottom edge.
    if (Face.HairTopFound) {
      Items.push_back(InShares(HeadHeight, ChinToHair, 0.50, 0.69));
    }
    Items.push_back(InShares(EyeHeight, EyeAbove, 0.56, 0.69));
    break;
  case TPlacementRule::Head:
    // One-inch and two-inch photos follow no standard: the studio convention the placement
    // aims at, 62 %, with five points either way. No margin is checked: none is written down.
    if (Face.HairTopFound) {
      Items.push_back(InShares(HeadHeight, ChinToHair, 0.57, 0.67));
    }
    break;
  }
  return Items;
}

TCheckItem RollItem(const TFaceMeasure &Face) {
  const double Roll = RollDegrees(Face);
  return {QStringLiteral("头部倾斜"), QStringLiteral("%1°").arg(std::abs(Roll), 0, 'f', 1),
          QStringLiteral("≤ %1°").arg(MaxRollDegrees, 0, 'f', 0), std::abs(Roll) <= MaxRollDegrees};
}

} // namespace quadrel
