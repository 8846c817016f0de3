// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadChecks.h"

#include <cmath>
#include <functional>

namespace quadrel {

namespace {

QString Pixels(double Value) {
  return QStringLiteral("%1 像素").arg(Value, 0, 'f', 0);
}

QString Percent(double Share) {
  return QStringLiteral("%1 %").arg(100.0 * Share, 0, 'f', 1);
}

QString Degrees(double Value) {
  return QStringLiteral("%1°").arg(Value, 0, 'f', 0);
}

// The band's range on a side of Side pixels, in pixels where the standard writes pixels.
QString Required(const TBand &Band, double Side) {
  const auto Show = [&](double Value, double Scaled) {
    return Band.OfPixels > 0 ? Pixels(Scaled) : Percent(Value);
  };
  QString Text;
  if (Band.High == Open) {
    Text = QStringLiteral("≥ %1").arg(Show(Band.Low, Band.LowOn(Side)));
  } else if (Band.Low == -Open) {
    Text = QStringLiteral("≤ %1").arg(Show(Band.High, Band.HighOn(Side)));
  } else {
    Text = QStringLiteral("%1 – %2").arg(Show(Band.Low, Band.LowOn(Side)),
                                         Show(Band.High, Band.HighOn(Side)));
  }
  return Band.Own ? Text + QStringLiteral("（本程序的约定）") : Text;
}

// Value in photo pixels against Band on a side of Side pixels. Half a pixel of slack for
// rounding; half a percentage point for the landmarks' own scatter where the rule is a share.
TCheckItem Judged(const QString &Name, const TBand &Band, double Value, double Side) {
  const double Slack = Band.OfPixels > 0 ? 0.5 : 0.005 * Side;
  const bool Passed = Value >= Band.LowOn(Side) - Slack && Value <= Band.HighOn(Side) + Slack;
  return {Name, Band.OfPixels > 0 ? Pixels(Value) : Percent(Value / Side), Required(Band, Side),
          Passed};
}

const QString HairHidden = QStringLiteral("头顶被帽子或头发遮住");

} // namespace

TCheckItem Unmeasured(const QString &Name, const QString &Required, const QString &Reason) {
  return {Name, QStringLiteral("未能测量（%1）").arg(Reason), Required, false};
}

std::vector<TCheckItem> HeadItems(const TFaceMeasure *Face, QSize Photo, TPlacementRule Rule,
                                  const QString &NoFace) {
  const THeadRules &Rules = HeadRules(Rule);
  const double W = Photo.width();
  const double H = Photo.height();
  std::vector<TCheckItem> Items;
  // Name, band, side, the measure in photo pixels (nothing: not measured) and why not.
  const auto Add = [&](const QString &Name, const TBand &Band, double Side, bool NeedsHair,
                       const std::function<double(const TFaceMeasure &)> &Measure) {
    if (!Band.Judged()) {
      return;
    }
    if (Face == nullptr) {
      Items.push_back(Unmeasured(Name, Required(Band, Side), NoFace));
    } else if (NeedsHair && !Face->HairTopFound) {
      Items.push_back(Unmeasured(Name, Required(Band, Side), HairHidden));
    } else {
      Items.push_back(Judged(Name, Band, Measure(*Face), Side));
    }
  };
  switch (Rules.HeadBy) {
  case THeadMeasure::FaceWidth:
    Add(QStringLiteral("脸宽"), Rules.Head, W, false,
        [](const TFaceMeasure &F) { return F.FaceWidth; });
    break;
  case THeadMeasure::ChinToCrown:
    // The crown one eye-to-chin distance above the eyes.
    Add(QStringLiteral("头部高度"), Rules.Head, H, false,
        [](const TFaceMeasure &F) { return 2.0 * (F.Chin.y() - EyeLineY(F)); });
    break;
  case THeadMeasure::ChinToHair:
    Add(QStringLiteral("头部高度"), Rules.Head, H, true,
        [](const TFaceMeasure &F) { return F.Chin.y() - F.HairTop; });
    break;
  }
  Add(QStringLiteral("头顶距上边"), Rules.HairMargin, H, true,
      [](const TFaceMeasure &F) { return F.HairTop; });
  Add(QStringLiteral("头顶距上边"), Rules.CrownMargin, H, false,
      [](const TFaceMeasure &F) { return 2.0 * EyeLineY(F) - F.Chin.y(); });
  Add(Rules.EyeAboveBottom.OfPixels > 0 ? QStringLiteral("眼睛距下边") : QStringLiteral("眼睛高度"),
      Rules.EyeAboveBottom, H, false, [H](const TFaceMeasure &F) { return H - EyeLineY(F); });
  Add(QStringLiteral("眼睛距上边"), Rules.EyeBelowTop, H, false,
      [](const TFaceMeasure &F) { return EyeLineY(F); });
  const QString Roll = QStringLiteral("头部倾斜");
  const QString RollLimit = QStringLiteral("≤ %1").arg(Degrees(Rules.Roll.High));
  if (Face == nullptr) {
    Items.push_back(Unmeasured(Roll, RollLimit, NoFace));
  } else {
    const double Tilt = std::abs(RollDegrees(*Face));
    Items.push_back(
        {Roll, QStringLiteral("%1°").arg(Tilt, 0, 'f', 1), RollLimit, Tilt <= Rules.Roll.High});
  }
  return Items;
}

} // namespace quadrel
