#include "jpegfixtures.h"
#include "kelGDI.h"
#include "kelOrientation.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// Qt's reader turns tagged photos as viewers do: the drawing by OrientedCorners must agree.
TEST(Orientation, DrawingByTheCornersShowsThePhotoAsAViewerDoes) {
  QTemporaryDir Folder;
  // Four flat quadrants, wider than high, so every turn and mirror looks different.
  const QByteArray Plain = test::EncodeJpeg(test::Quadrants(64, 32), test::TJpegKind::Baseline);
  for (int Orientation = 1; Orientation <= 8; ++Orientation) {
    SCOPED_TRACE(Orientation);
    const QString Path = Folder.filePath(QStringLiteral("%1.jpg").arg(Orientation));
    ASSERT_TRUE(test::WriteFile(Path, test::WithOrientation(Plain, Orientation)));
    QImageReader Reader(Path);
    Reader.setAutoTransform(true);
    const QImage Viewer = Reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Viewer.size(), SwapsSides(Orientation) ? QSize(32, 64) : QSize(64, 32));
    QImage Drawn(Viewer.size(), QImage::Format_RGB32);
    Drawn.fill(Qt::black);
    const TCorners C = OrientedCorners(Orientation, Drawn.width(), Drawn.height());
    EXPECT_EQ(DrawImageFileChecked(Path, Drawn, C.P0, C.P1, C.P2), TDrawOutcome::Complete);
    for (const QPoint At : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
      const QPoint P(At.x() * Drawn.width() / 4, At.y() * Drawn.height() / 4);
      const QColor A = Viewer.pixelColor(P);
      const QColor B = Drawn.pixelColor(P);
      EXPECT_LT(std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) +
                    std::abs(A.blue() - B.blue()),
                40)
          << P.x() << "," << P.y();
    }
  }
  EXPECT_TRUE(TurnDescription(1).isEmpty());
  EXPECT_EQ(TurnDescription(6), QStringLiteral("向右转 90°"));
}

} // namespace
} // namespace quadrel
