// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelOrientation.h"

#include "jpegfixtures.h"
#include "kelGDI.h"
#include "kelerror.h"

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

// A view, a crop and a placement size a photo from its header alone: shown as taken, a quarter
// turn trades the sides; as stored, nothing turns whatever the tag says.
TEST(Orientation, TheHeaderGivesTheSizeAsShownAndTheTurnToDraw) {
  QTemporaryDir Folder;
  const QByteArray Plain = test::EncodeJpeg(test::Quadrants(64, 32), test::TJpegKind::Baseline);
  const struct {
    int Tag; // 0: no EXIF segment
    QSize Shown;
    int Turn;
  } Cases[] = {{0, {64, 32}, 0}, {1, {64, 32}, 0}, {2, {64, 32}, 2},
               {3, {64, 32}, 3}, {4, {64, 32}, 4}, {5, {32, 64}, 5},
               {6, {32, 64}, 6}, {7, {32, 64}, 7}, {8, {32, 64}, 8}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Tag);
    const QString Path = Folder.filePath(QStringLiteral("%1.jpg").arg(Case.Tag));
    ASSERT_TRUE(
        test::WriteFile(Path, Case.Tag == 0 ? Plain : test::WithOrientation(Plain, Case.Tag)));
    const TPhotoHeader Header = ReadPhotoHeader(Path);
    EXPECT_EQ(Header.Stored, QSize(64, 32));
    EXPECT_EQ(Header.Orientation, Case.Tag);
    EXPECT_EQ(Header.Shown(true), Case.Shown);
    EXPECT_EQ(Header.Turn(true), Case.Turn);
    EXPECT_EQ(Header.Shown(false), QSize(64, 32));
    EXPECT_EQ(Header.Turn(false), 0);
  }
  const QString Broken = Folder.filePath(QStringLiteral("broken.jpg"));
  ASSERT_TRUE(test::WriteFile(Broken, Plain.left(40)));
  EXPECT_THROW(ReadPhotoHeader(Broken), EKelError);
  EXPECT_THROW(ReadPhotoHeader(Folder.filePath(QStringLiteral("missing.jpg"))), EKelError);
}

} // namespace
} // namespace quadrel
