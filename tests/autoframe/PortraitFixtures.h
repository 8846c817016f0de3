// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlacementRules.h"
#include "jpegfixtures.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

namespace quadrel::test {

// A portrait and where its eyes and chin are, measured by hand on enlarged crops
// (tests/data/portraits/README.md), in photo pixels with pixel I covering [I, I + 1).
struct TPortrait {
  const char *Name;
  QString Path;
  QPointF LeftEye; // on the photo's left
  QPointF RightEye;
  QPointF Chin;
  std::optional<double> HairTop; // where the hair's top shows against a plain background
};

TPortrait Astronaut();
TPortrait GraceHopper();
// The astronaut and Grace Hopper side by side, shoulder to shoulder, 600 x 512.
QImage TwoPortraits();

// The same positions on a copy enlarged by Factor, or mirrored left to right.
TPortrait Enlarged(const TPortrait &Portrait, int Factor, const QString &Path);
TPortrait Mirrored(const TPortrait &Portrait, int Width, const QString &Path);

QImage ReadPhoto(const QString &Path);
// Baseline JPEG at quality 92, written through libjpeg, not the code under test.
QByteArray Jpeg(const QImage &Picture);

// Whether a placed frame keeps Rule's numbers, each of them named in the message when not.
::testing::AssertionResult KeepsRule(TPlacementRule Rule, const TFaceMeasure &Face, int PhotoWidth,
                                     int PhotoHeight, int OutWidth, int OutHeight, int Zoom,
                                     int FrameLeft, int FrameTop);

} // namespace quadrel::test
