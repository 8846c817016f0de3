// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhotoView.h"

#include "jpegfixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

QImage DrawnDirectly(const QString &File, QSize Size) {
  QImage View(Size, QImage::Format_RGB32);
  View.fill(Qt::white);
  DrawImageFileChecked(File, View, {0, 0}, {Size.width(), 0}, {0, Size.height()});
  return View;
}

// A photo rewritten in place keeps its size, and a tool that restores the modification time
// leaves only the change time to tell: the view must not keep showing the old pixels.
TEST(PhotoView, RedrawsAPhotoRewrittenWithItsSizeAndModificationTimeRestored) {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("a.jpg"));
  const QByteArray Photo = test::EncodeJpeg(test::Quadrants(64, 48), test::TJpegKind::Baseline);
  ASSERT_TRUE(test::WriteFile(Path, Photo));
  const TViewDescription Shown{Path, 100, 64, 48, 0, {}};
  TPhotoView View;
  View.SetViewSize(64, 48);
  ASSERT_EQ(View.DrawPhoto(Shown), TDrawOutcome::Complete);
  ASSERT_TRUE(View.Holds(Shown));

  ASSERT_TRUE(test::WaitPastLastChange(Path));
  ASSERT_TRUE(test::RewriteKeepingSizeAndTimes(Path, Photo.indexOf("\xFF\xDA") + 20));
  const QImage Expected = DrawnDirectly(Path, {64, 48});
  ASSERT_NE(Expected, View.Bitmap()) << "the rewrite changes pixels";

  EXPECT_FALSE(View.Holds(Shown));
  View.DrawPhoto(Shown);
  EXPECT_EQ(View.Bitmap(), Expected);
}

} // namespace
} // namespace quadrel
