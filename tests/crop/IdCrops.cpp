// SPDX-License-Identifier: GPL-3.0-or-later
#include "IdCrops.h"

#include "PortraitFixtures.h"

#include <QBuffer>
#include <algorithm>
#include <cstdint>

namespace quadrel::test {
namespace {

QImage Portrait(int Width, int Height) {
  return ReadPhoto(GraceHopper().Path)
      .scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB888);
}

// Sensor-like grain of +-16 at the crop's own scale, which no shrinking has averaged away.
QImage Grained(QImage Picture) {
  std::uint32_t Noise = 2463534242U;
  for (int Y = 0; Y < Picture.height(); ++Y) {
    uchar *Row = Picture.scanLine(Y);
    for (int X = 0; X < 3 * Picture.width(); ++X) {
      Noise ^= Noise << 13;
      Noise ^= Noise >> 17;
      Noise ^= Noise << 5;
      Row[X] = static_cast<uchar>(std::clamp(Row[X] + static_cast<int>(Noise & 31) - 16, 0, 255));
    }
  }
  return Picture;
}

// Through a quality-92 JPEG and back: the sizes of a second encode jump where its quantizer
// steps pass the first one's.
QImage Recompressed(const QImage &Picture) {
  QImage Back;
  Back.loadFromData(Jpeg(Picture), "JPEG");
  return Back.convertToFormat(QImage::Format_RGB888);
}

QImage Flat() {
  QImage Backdrop(358, 441, QImage::Format_RGB888);
  Backdrop.fill(QColor(67, 142, 219));
  return Backdrop;
}

} // namespace

const QImage &PortraitCrop() {
  static const QImage Crop = Portrait(358, 441);
  return Crop;
}

const std::vector<TIdCrop> &IdCrops() {
  static const std::vector<TIdCrop> Crops = {
      {"smooth portrait", PortraitCrop()},
      {"grained", Grained(PortraitCrop())},
      {"grained, once a JPEG", Recompressed(Grained(PortraitCrop()))},
      {"flat backdrop", Flat()},
      {"tiny", Portrait(24, 30)},
      {"large", Portrait(900, 1100)},
  };
  return Crops;
}

} // namespace quadrel::test
