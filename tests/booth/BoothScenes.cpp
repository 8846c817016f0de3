// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothScenes.h"

#include <QPainter>
#include <QTransform>

namespace quadrel::test {

namespace {

// Draws camera frames from one portrait and tells where the portrait's points fall on them.
// SceneFrame paints and ScenePoint maps through the same transform, so expected positions agree
// with the picture.
const QColor Backdrop(128, 128, 128);

} // namespace

QString PortraitPath() {
  return QStringLiteral(QUADREL_TEST_DATA "/portraits/grace_hopper.jpg");
}

QImage EmptyFrame(int Width, int Height) {
  QImage Frame(Width, Height, QImage::Format_RGB888);
  Frame.fill(Backdrop);
  return Frame;
}

namespace {

// The steps apply to a point in reverse: the spot 40% down the portrait becomes the origin, is
// scaled and turned about, then placed. Copies are centred as a row: two lie half a spacing to
// either side, one has no offset.
QTransform PortraitToFrame(const TScene &Scene, QSize Portrait, int Copy) {
  const double Spacing = Portrait.width() * Scene.Scale;
  const double Offset = (Copy - (Scene.Copies - 1) / 2.0) * Spacing;
  QTransform T;
  // The portrait's face sits a little above its middle: the frame's middle holds the eyes.
  T.translate(Scene.Width / 2.0 + Scene.Shift * Scene.Width + Offset, Scene.Height * 0.45);
  T.rotate(Scene.Degrees);
  T.scale(Scene.Scale, Scene.Scale);
  T.translate(-Portrait.width() / 2.0, -Portrait.height() * 0.4);
  return T;
}

const QImage &Portrait() {
  static const QImage Image = QImage(PortraitPath()).convertToFormat(QImage::Format_RGB888);
  return Image;
}

} // namespace

QPointF ScenePoint(const TScene &Scene, QPointF PortraitPoint) {
  return PortraitToFrame(Scene, Portrait().size(), 0).map(PortraitPoint);
}

QImage SceneFrame(const TScene &Scene) {
  QImage Frame = EmptyFrame(Scene.Width, Scene.Height);
  QPainter Painter(&Frame);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int Copy = 0; Copy < Scene.Copies; ++Copy) {
    Painter.setTransform(PortraitToFrame(Scene, Portrait().size(), Copy));
    Painter.drawImage(0, 0, Portrait());
  }
  // The painter has to let go of the image before its bytes are changed.
  Painter.end();
  if (Scene.Light != 1.0) {
    for (int Y = 0; Y < Frame.height(); ++Y) {
      uchar *Row = Frame.scanLine(Y);
      for (int X = 0; X < Frame.width() * 3; ++X) {
        // Clamped, as 200 × 2.0 = 400 does not fit a byte.
        Row[X] = uchar(std::min(255.0, Row[X] * Scene.Light));
      }
    }
  }
  return Frame;
}

} // namespace quadrel::test
