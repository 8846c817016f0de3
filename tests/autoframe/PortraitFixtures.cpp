// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortraitFixtures.h"

#include "jpegfixtures.h"

#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <utility>

namespace quadrel::test {

TPortrait Astronaut() {
  return {"astronaut",    QStringLiteral(QUADREL_SAMPLE_PHOTOS "/astronaut.jpg"),
          {203.3, 101.0}, {246.8, 103.0},
          {222.5, 177.0}, 15.0};
}

TPortrait GraceHopper() {
  // Her cap stands against the flag: no hair top to see.
  return {"grace_hopper", QStringLiteral(QUADREL_TEST_DATA "/portraits/grace_hopper.jpg"),
          {222.3, 190.7}, {306.0, 186.7},
          {272.0, 327.5}, std::nullopt};
}

QImage TwoPortraits() {
  QImage Pair(600, 512, QImage::Format_RGB32);
  QPainter Painter(&Pair);
  Painter.drawImage(QPoint(0, 0), ReadPhoto(Astronaut().Path), QRect(75, 0, 300, 512));
  Painter.drawImage(QPoint(300, 0), ReadPhoto(GraceHopper().Path), QRect(115, 60, 300, 512));
  Painter.end();
  return Pair;
}

TPortrait Enlarged(const TPortrait &Portrait, int Factor, const QString &Path) {
  std::optional<double> HairTop = Portrait.HairTop;
  if (HairTop) {
    *HairTop *= Factor;
  }
  return {Portrait.Name,          Path,   Portrait.LeftEye * Factor, Portrait.RightEye * Factor,
          Portrait.Chin * Factor, HairTop};
}

TPortrait Mirrored(const TPortrait &Portrait, int Width, const QString &Path) {
  const auto Flip = [Width](QPointF P) { return QPointF(Width - P.x(), P.y()); };
  return {Portrait.Name,           Path,
          Flip(Portrait.RightEye), Flip(Portrait.LeftEye),
          Flip(Portrait.Chin),     Portrait.HairTop};
}

QImage ReadPhoto(const QString &Path) {
  QImageReader Reader(Path);
  Reader.setAutoTransform(false);
  return Reader.read();
}

QByteArray Jpeg(const QImage &Picture) {
  return EncodeJpeg(Picture, TJpegKind::Baseline, 92);
}

::testing::AssertionResult KeepsRule(TPlacementRule Rule, const TFaceMeasure &Face, int PhotoWidth,
                                     int PhotoHeight, int OutWidth, int OutHeight, int Zoom,
                                     int FrameLeft, int FrameTop) {
  const int ViewWidth = ZoomedSide(PhotoWidth, Zoom);
  const int ViewHeight = ZoomedSide(PhotoHeight, Zoom);
  const double Sx = double(ViewWidth) / PhotoWidth;
  const double Sy = double(ViewHeight) / PhotoHeight;
  const double H = OutHeight;
  // Crop pixels; half a pixel of slack for the frame's whole-pixel position.
  const double Eye = EyeLineY(Face) * Sy - FrameTop;
  const double Chin = Face.Chin.y() * Sy - FrameTop;
  const double Hair = Face.HairTop * Sy - FrameTop;
  const double EyeX = (Face.LeftEye.x() + Face.RightEye.x()) / 2.0 * Sx - FrameLeft;
  QStringList Broken;
  const auto Within = [&](const char *What, double Value, double Low, double High) {
    if (Value < Low - 0.5 || Value > High + 0.5) {
      Broken.append(QStringLiteral("%1 %2 not in %3..%4").arg(What).arg(Value).arg(Low).arg(High));
    }
  };
  Within("frame left", FrameLeft, 0, ViewWidth - OutWidth);
  Within("frame top", FrameTop, 0, ViewHeight - OutHeight);
  Within("eye midpoint from the left", EyeX, OutWidth / 2.0, OutWidth / 2.0);
  switch (Rule) {
  case TPlacementRule::Ga461:
    Within("face width", Face.FaceWidth * Sx, 193.0 / 358 * OutWidth, 221.0 / 358 * OutWidth);
    Within("eye line above the bottom", H - Eye, 207.0 / 441 * H, H);
    // The eye line wins over the hair margin: only where it sits at its limit may the hair
    // come closer than 7 px.
    if (H - Eye > 207.0 / 441 * H + 1) {
      Within("hair below the top", Hair, 7.0 / 441 * H, 21.0 / 441 * H);
    }
    break;
  case TPlacementRule::Icao: {
    const double Crown = Eye - (Chin - Eye);
    Within("chin to crown", Chin - Crown, 0.70 * H, 0.80 * H);
    Within("crown below the top", Crown, 3.0 / 45 * H, 0.10 * H);
    break;
  }
  case TPlacementRule::Us:
    Within("chin to top of head", Chin - Hair, 0.50 * H, 0.69 * H);
    Within("eye line above the bottom", H - Eye, 0.56 * H, 0.69 * H);
    break;
  case TPlacementRule::Chsi:
    Within("face width", Face.FaceWidth * Sx, 180.0 / 480 * OutWidth, 300.0 / 480 * OutWidth);
    Within("eye line below the top", Eye, 200.0 / 640 * H, 300.0 / 640 * H);
    // As on the ID card, the eye line wins over the hair margin where both cannot hold.
    if (Eye > 200.0 / 640 * H + 1 && Eye < 300.0 / 640 * H - 1) {
      Within("hair below the top", Hair, 50.0 / 640 * H, 110.0 / 640 * H);
    }
    break;
  case TPlacementRule::Head:
    Within("chin to top of hair", Chin - Hair, 0.57 * H, 0.67 * H);
    Within("hair below the top", Hair, 0.06 * H, 0.11 * H);
    break;
  }
  if (Broken.isEmpty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << qPrintable(Broken.join(QStringLiteral("; ")));
}

} // namespace quadrel::test
