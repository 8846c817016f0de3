// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelOrientation.h"

#include "kelimage.h"

namespace quadrel {

bool SwapsSides(int Orientation) {
  return Orientation >= 5 && Orientation <= 8;
}

int TPhotoHeader::Turn(bool AsShown) const {
  return AsShown && Orientation > 1 ? Orientation : 0;
}

QSize TPhotoHeader::Shown(bool AsShown) const {
  return SwapsSides(Turn(AsShown)) ? Stored.transposed() : Stored;
}

TPhotoHeader ReadPhotoHeader(const QString &FileName) {
  TJPEGImage Jpeg;
  Jpeg.LoadFromFile(FileName);
  return {QSize(Jpeg.Width(), Jpeg.Height()), Jpeg.Orientation()};
}

TCorners OrientedCorners(int Orientation, int Width, int Height) {
  const int W = Width;
  const int H = Height;
  switch (Orientation) {
  case 2: // mirrored left to right
    return {{W, 0}, {0, 0}, {W, H}};
  case 3: // upside down
    return {{W, H}, {0, H}, {W, 0}};
  case 4: // mirrored top to bottom
    return {{0, H}, {W, H}, {0, 0}};
  case 5: // mirrored, then a quarter turn to the left
    return {{0, 0}, {0, H}, {W, 0}};
  case 6: // a quarter turn to the right
    return {{W, 0}, {W, H}, {0, 0}};
  case 7: // mirrored, then a quarter turn to the right
    return {{W, H}, {W, 0}, {0, H}};
  case 8: // a quarter turn to the left
    return {{0, H}, {0, 0}, {W, H}};
  default:
    return {{0, 0}, {W, 0}, {0, H}};
  }
}

TDrawOutcome DrawTurned(const QString &FileName, QImage &Target, int Orientation,
                        const std::atomic<bool> *Stop) {
  const TCorners C = OrientedCorners(Orientation, Target.width(), Target.height());
  return DrawImageFileChecked(FileName, Target, C.P0, C.P1, C.P2, Stop);
}

QString TurnDescription(int Orientation) {
  switch (Orientation) {
  case 2:
    return QStringLiteral("左右翻转");
  case 3:
    return QStringLiteral("旋转 180°");
  case 4:
    return QStringLiteral("上下翻转");
  case 5:
    return QStringLiteral("左右翻转后向左转 90°");
  case 6:
    return QStringLiteral("向右转 90°");
  case 7:
    return QStringLiteral("左右翻转后向右转 90°");
  case 8:
    return QStringLiteral("向左转 90°");
  default:
    return {};
  }
}

} // namespace quadrel
