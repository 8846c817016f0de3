// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropChoice.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace quadrel;

namespace {

// Feeds ChooseDrop lists of URLs as a drag would deliver them and checks that it returns either a
// path to open or a refusal text, with the other left empty. Real files and folders are created
// first, because the answer depends on what is on disk as well as on the name.
TEST(DropChoice, OneFolderOrOneJpgIsOpenedAndAnythingElseSaysWhy) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const char *Name : {"a.jpg", "B.JPG", "notes.txt", "pic.png", "jpg"}) {
    QFile File(Dir.filePath(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  }
  // A folder is accepted whatever its name, so one ending in .jpg must not be taken for a photo or
  // refused.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.jpg"));
  const QString Wrong = QStringLiteral("只能打开文件夹或 .jpg 照片");
  const auto Local = [&](const char *Name) { return QUrl::fromLocalFile(Dir.filePath(Name)); };
  const struct {
    const char *What;
    QList<QUrl> Urls;
    QString Path;
    QString Refusal;
  } Cases[] = {
      {"a folder", {QUrl::fromLocalFile(Dir.path())}, Dir.path(), {}},
      {"a photo", {Local("a.jpg")}, Dir.filePath("a.jpg"), {}},
      {"upper-case extension", {Local("B.JPG")}, Dir.filePath("B.JPG"), {}},
      {"a folder named like a photo", {Local("folder.jpg")}, Dir.filePath("folder.jpg"), {}},
      {"a text file", {Local("notes.txt")}, {}, Wrong},
      {"a PNG", {Local("pic.png")}, {}, Wrong},
      {"a file named jpg", {Local("jpg")}, {}, Wrong},
      {"a missing photo", {Local("gone.jpg")}, {}, "找不到 " + Dir.filePath("gone.jpg")},
      {"a missing folder", {Local("gone")}, {}, "找不到 " + Dir.filePath("gone")},
      {"two photos", {Local("a.jpg"), Local("B.JPG")}, {}, Wrong},
      {"a web address", {QUrl("https://example.org/a.jpg")}, {}, Wrong},
      {"no address at all", {}, {}, Wrong},
  };
  for (const auto &C : Cases) {
    QMimeData Data;
    Data.setUrls(C.Urls);
    const TDropChoice Choice = ChooseDrop(&Data);
    EXPECT_EQ(Choice.Path, C.Path) << C.What;
    EXPECT_EQ(Choice.Refusal, C.Refusal) << C.What;
  }
  // Null mime data gets the same refusal as a drop without URLs.
  EXPECT_EQ(ChooseDrop(nullptr).Refusal, Wrong);
}

} // namespace
