// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

namespace quadrel::test {

// A camera frame made from the sample portrait: the portrait at Scale, its middle Shift of the
// frame's width from the frame's middle, turned by Degrees, its light times Light, and Copies
// side by side, on a plain grey backdrop.
struct TScene {
  double Scale = 1.0;
  double Shift = 0.0;
  double Degrees = 0.0;
  double Light = 1.0;
  int Copies = 1;
  int Width = 1280;
  int Height = 720;
};

QImage SceneFrame(const TScene &Scene);
// Where a point of the portrait lies on the scene's frame (of its first copy).
QPointF ScenePoint(const TScene &Scene, QPointF PortraitPoint);
// The portrait's eyes and chin, measured by hand (tests/data/portraits/README.md).
inline const QPointF PortraitLeftEye(222.3, 190.7);
inline const QPointF PortraitRightEye(306.0, 186.7);
inline const QPointF PortraitChin(272.0, 327.5);
// A frame with no one in it.
QImage EmptyFrame(int Width = 1280, int Height = 720);

QString PortraitPath();

} // namespace quadrel::test
