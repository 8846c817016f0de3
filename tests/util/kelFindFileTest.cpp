// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelFindFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

struct TScanLog {
  QStringList Paths;
  QList<int> Flags;
  qsizetype StopAfter = -1;
  bool StopWasSetOnEntry = false;
};

// The callback is a plain function, so it can only report through a file-level pointer.
TScanLog *Log = nullptr;

void Record(const QString &FileName, int Flag, bool &Stop) {
  Log->StopWasSetOnEntry = Log->StopWasSetOnEntry || Stop;
  Log->Paths.append(FileName);
  Log->Flags.append(Flag);
  if (Log->Paths.size() == Log->StopAfter) {
    Stop = true;
  }
}

QStringList Sorted(QStringList List) {
  List.sort();
  return List;
}

void Touch(const QString &Path) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
}

class FindFilesTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // Created in reverse name order, so a listing that happens to be sorted is unlikely.
    for (const char *Name :
         {"noext", "g.", "f.j", "e.jp", "d.png", "c.jpeg", "b.Jpg", "a.JPG", ".h.jpg"}) {
      Touch(Dir.filePath(QString::fromLatin1(Name)));
    }
    const QDir Root(Dir.path());
    ASSERT_TRUE(Root.mkdir(QStringLiteral("x.jpg")));
    ASSERT_TRUE(Root.mkdir(QStringLiteral("sub")));
    Touch(Dir.filePath(QStringLiteral("x.jpg/inner.jpg")));
    Touch(Dir.filePath(QStringLiteral("sub/in.jpg")));
    Log = &Calls;
  }
  void TearDown() override { Log = nullptr; }

  QStringList Paths(std::initializer_list<const char *> Names) const {
    QStringList Result;
    for (const char *Name : Names) {
      Result.append(Dir.path() + u'/' + QString::fromLatin1(Name));
    }
    return Result;
  }

  QTemporaryDir Dir;
  TScanLog Calls;
};

TEST_F(FindFilesTest, AcceptsFilesWhoseExtensionOccursInTheMask) {
  const struct {
    QString Suffix;
    QString Mask;
    QStringList Expected;
  } Cases[] = {
      {"", "*.jpg", Paths({"a.JPG", "b.Jpg", "e.jp", "f.j", "g.", ".h.jpg"})},
      {"/", "*.jpg", Paths({"a.JPG", "b.Jpg", "e.jp", "f.j", "g.", ".h.jpg"})},
      {"", "*.JPG", Paths({"a.JPG", "b.Jpg", "e.jp", "f.j", "g.", ".h.jpg"})},
      {"", "*.jpeg", Paths({"c.jpeg", "e.jp", "f.j", "g."})},
      {"", "*.png", Paths({"d.png", "g."})},
      {"", "*.*",
       Paths({"a.JPG", "b.Jpg", "c.jpeg", "d.png", "e.jp", "f.j", "g.", ".h.jpg", "noext"})},
      {"", "", {}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(
        ("folder suffix \"" + Case.Suffix + "\", mask \"" + Case.Mask + '"').toStdString());
    Calls = {};
    const int Count = FindFiles(Dir.path() + Case.Suffix, Case.Mask, Record);
    EXPECT_EQ(Sorted(Calls.Paths), Sorted(Case.Expected));
    EXPECT_EQ(Count, Case.Expected.size());
    EXPECT_EQ(Calls.Flags, QList<int>(Case.Expected.size(), 0));
    EXPECT_FALSE(Calls.StopWasSetOnEntry);
  }
}

TEST_F(FindFilesTest, KeepsTheOrderOfTheDirectoryListing) {
  QStringList Listing;
  QDirIterator It(Dir.path(), QDir::Files | QDir::Hidden | QDir::System);
  while (It.hasNext()) {
    Listing.append(Dir.path() + u'/' + It.nextFileInfo().fileName());
  }
  EXPECT_EQ(FindFiles(Dir.path(), QStringLiteral("*.*"), Record), Listing.size());
  EXPECT_EQ(Calls.Paths, Listing);
}

TEST_F(FindFilesTest, StopEndsTheScanAfterCountingThatFile) {
  Calls.StopAfter = 2;
  EXPECT_EQ(FindFiles(Dir.path(), QStringLiteral("*.jpg"), Record), 2);
  EXPECT_EQ(Calls.Paths.size(), 2);
}

TEST_F(FindFilesTest, CountsWithoutACallback) {
  EXPECT_EQ(FindFiles(Dir.path(), QStringLiteral("*.jpg"), nullptr), 6);
}

TEST_F(FindFilesTest, FoldersThatCannotBeListedGiveNothing) {
  const QString Cases[] = {QString(), Dir.filePath(QStringLiteral("missing")),
                           Dir.filePath(QStringLiteral("a.JPG")),
                           Dir.filePath(QStringLiteral("a.JPG/"))};
  for (const QString &Folder : Cases) {
    SCOPED_TRACE(Folder.toStdString());
    EXPECT_EQ(FindFiles(Folder, QStringLiteral("*.*"), Record), 0);
    EXPECT_TRUE(Calls.Paths.isEmpty());
  }
}

TEST_F(FindFilesTest, UnreadableFolderGivesNothing) {
  const QString Folder = Dir.filePath(QStringLiteral("sub"));
  ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::Permissions()));
  const bool StillReadable = !QDir(Folder).entryList(QDir::Files).isEmpty();
  if (!StillReadable) {
    EXPECT_EQ(FindFiles(Folder, QStringLiteral("*.*"), Record), 0);
  }
  ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));
  if (StillReadable) {
    GTEST_SKIP() << "this user reads every folder";
  }
}

TEST(FindFiles, RootFolderJoinsWithASingleSlash) {
  TScanLog Calls;
  Log = &Calls;
  const int Count = FindFiles(QStringLiteral("/"), QStringLiteral("*.*"), Record);
  Log = nullptr;
  QStringList Expected;
  QDirIterator It(QStringLiteral("/"),
                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (It.hasNext()) {
    const QFileInfo Entry = It.nextFileInfo();
    if (!Entry.isDir()) {
      Expected.append(u'/' + Entry.fileName());
    }
  }
  EXPECT_EQ(Count, Expected.size());
  EXPECT_EQ(Sorted(Calls.Paths), Sorted(Expected));
}

} // namespace
} // namespace quadrel
