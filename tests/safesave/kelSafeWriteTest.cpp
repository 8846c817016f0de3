// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelSafeWrite.h"

#include "SafeSaveSupport.h"
#include "kelerror.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/file.h>
#include <sys/stat.h>
#include <utime.h>

namespace quadrel {
namespace {

using namespace test;

class ReplaceFileTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(TrashHome.isValid());
  }
  QString Path(const QString &Name) const {
    return RunningAsNobody() ? qEnvironmentVariable(AsNobodyVariable) + u'/' + Name
                             : Folder.filePath(Name);
  }
  QString Message(const std::function<void()> &Action) const {
    try {
      Action();
    } catch (const EKelError &Error) {
      return Error.Message();
    }
    return {};
  }
  QStringList TrashFiles() const { return Entries(TrashHome.filePath(QStringLiteral("files"))); }

  QTemporaryDir Folder;
  QTemporaryDir TrashHome;
  TTrash Trash{TrashHome.path()};
};

TEST_F(ReplaceFileTest, NewAndReplacedFilesWithoutTemporaries) {
  const QString New = Path(QStringLiteral("new.jpg"));
  const TReplaceReport Created = ReplaceFile(New, "new", &Trash);
  EXPECT_FALSE(Created.Replaced);
  EXPECT_FALSE(Created.Original);
  EXPECT_EQ(Bytes(New), "new");

  const QString Old = Path(QStringLiteral("old.jpg"));
  Put(Old, "old");
  ASSERT_EQ(chmod(QFile::encodeName(Old).constData(), 0640), 0);
  const ino_t Before = StatOf(Old).st_ino;
  const TReplaceReport Replaced = ReplaceFile(Old, "crop", &Trash);
  EXPECT_TRUE(Replaced.Replaced);
  EXPECT_FALSE(Replaced.InPlace);
  EXPECT_EQ(Bytes(Old), "crop");
  EXPECT_EQ(StatOf(Old).st_mode & 07777, 0640u) << "the photo keeps its permissions";
  ASSERT_TRUE(Replaced.Original);
  EXPECT_EQ(Bytes(Replaced.Original->FilesPath), "old");
  EXPECT_EQ(StatOf(Replaced.Original->FilesPath).st_ino, Before) << "kept by a link";
  EXPECT_EQ(Entries(Folder.path()), QStringList({"new.jpg", "old.jpg"}));
}

TEST_F(ReplaceFileTest, NamesNearTheLengthLimitCanBeSaved) {
  // 255 bytes is the limit of one name; a temporary named after the photo would pass it.
  const QString Long = Path(QString(247, u'x') + QStringLiteral(".jpg"));
  Put(Long, "old");
  ReplaceFile(Long, "new", &Trash);
  EXPECT_EQ(Bytes(Long), "new");
  EXPECT_EQ(Entries(Folder.path()).size(), 1);
}

TEST_F(ReplaceFileTest, TemporariesOfKilledSavesAreSweptAndNothingElse) {
  const auto Make = [&](const char *Name, bool Old) {
    const QString File = Path(QString::fromLatin1(Name));
    Put(File, "left over");
    if (Old) {
      const utimbuf Times{1000000000, 1000000000};
      utime(QFile::encodeName(File).constData(), &Times);
    }
    return File;
  };
  Make(".quadrel-0badf00d.tmp", true);
  Make(".quadrel-00c0ffee.tmp", false); // may be a save of another window that just began
  const QString Locked = Make(".quadrel-12345678.tmp", true);
  Make(".quadrel-notes.tmp", true);
  Make(".photo.jpg.1a2b3c4d.tmp", true);
  QFile Held(Locked);
  ASSERT_TRUE(Held.open(QIODevice::ReadOnly));
  ASSERT_EQ(flock(Held.handle(), LOCK_EX), 0);

  ReplaceFile(Path(QStringLiteral("p.jpg")), "new", nullptr);
  EXPECT_EQ(Entries(Folder.path()),
            QStringList({".photo.jpg.1a2b3c4d.tmp", ".quadrel-00c0ffee.tmp",
                         ".quadrel-12345678.tmp", ".quadrel-notes.tmp", "p.jpg"}));
}

TEST_F(ReplaceFileTest, AFileWithOtherLinksIsWrittenInPlaceAfterACopyIsKept) {
  const QString Photo = Path(QStringLiteral("p.jpg"));
  const QString OtherName = Path(QStringLiteral("same photo.jpg"));
  Put(Photo, "original");
  ASSERT_EQ(link(QFile::encodeName(Photo).constData(), QFile::encodeName(OtherName).constData()),
            0);
  const ino_t Inode = StatOf(Photo).st_ino;
  const TReplaceReport Report = ReplaceFile(Photo, "crop", &Trash);
  EXPECT_TRUE(Report.InPlace);
  EXPECT_EQ(StatOf(Photo).st_ino, Inode);
  EXPECT_EQ(StatOf(Photo).st_nlink, 2u);
  EXPECT_EQ(Bytes(OtherName), "crop") << "both names still name one photo";
  ASSERT_TRUE(Report.Original);
  EXPECT_EQ(Bytes(Report.Original->FilesPath), "original");
  EXPECT_NE(StatOf(Report.Original->FilesPath).st_ino, Inode) << "a copy, not a link";
}

TEST_F(ReplaceFileTest, WhatMayNotBeWrittenIsRefusedAndKept) {
  const QString Protected = Path(QStringLiteral("protected.jpg"));
  const QString Fifo = Path(QStringLiteral("fifo.jpg"));
  if (!RunningAsNobody()) {
    Put(Protected, "protected");
    ASSERT_EQ(chmod(QFile::encodeName(Protected).constData(), 0444), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0666), 0);
    if (geteuid() == 0) {
      // Root may write anything, so the refusal is checked as a plain user.
      RunAsNobody(Folder.path());
      EXPECT_EQ(Bytes(Protected), "protected");
      EXPECT_EQ(Entries(Folder.path()), QStringList({"fifo.jpg", "protected.jpg"}));
      return;
    }
  }
  for (const QString &Target : {Protected, Fifo}) {
    EXPECT_EQ(Message([&] { ReplaceFile(Target, "crop", nullptr); }),
              QStringLiteral("不能创建文件 ") + Target);
  }
  EXPECT_EQ(Bytes(Protected), "protected");
}

TEST_F(ReplaceFileTest, RefusingLinksNeitherFollowsNorReplacesThem) {
  const QString Outside = Path(QStringLiteral("outside.txt"));
  Put(Outside, "keep");
  const struct {
    const char *What;
    QString Target;
  } Cases[] = {
      {"a link to a file", Outside},
      {"a dangling link", Path(QStringLiteral("missing.txt"))},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    const QString Link = Path(QStringLiteral("report.csv"));
    ASSERT_TRUE(QFile::link(C.Target, Link));
    EXPECT_EQ(Message([&] { ReplaceFile(Link, "report", &Trash, TLinks::Refuse); }),
              Link + QStringLiteral(" 是符号链接，不会写到它指向的文件"));
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing.txt"))));
    QFile::remove(Link);
  }
  EXPECT_EQ(Bytes(Outside), "keep");
  EXPECT_TRUE(TrashFiles().isEmpty());
}

TEST_F(ReplaceFileTest, AnotherUsersPhotoKeepsItsOwner) {
  const QString Photo = Path(QStringLiteral("p.jpg"));
  if (RunningAsNobody()) {
    // A group-writable photo of root's: nobody cannot give a new file to root, so in place.
    const TReplaceReport Report = ReplaceFile(Photo, "crop", nullptr);
    EXPECT_TRUE(Report.InPlace);
    EXPECT_FALSE(Report.Original) << "nobody has no trash";
    return;
  }
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a photo of another user's";
  }
  Put(Photo, "original");
  ASSERT_EQ(chmod(QFile::encodeName(Photo).constData(), 0666), 0);
  ASSERT_EQ(chown(QFile::encodeName(Photo).constData(), 4321, 4321), 0);
  // Root can keep the owner on a new file, so the atomic rename stays.
  EXPECT_FALSE(ReplaceFile(Photo, "by root", &Trash).InPlace);
  EXPECT_EQ(StatOf(Photo).st_uid, 4321u);
  EXPECT_EQ(StatOf(Photo).st_gid, 4321u);

  ASSERT_EQ(chown(QFile::encodeName(Photo).constData(), 0, 0), 0);
  const ino_t Inode = StatOf(Photo).st_ino;
  RunAsNobody(Folder.path());
  EXPECT_EQ(Bytes(Photo), "crop");
  EXPECT_EQ(StatOf(Photo).st_uid, 0u);
  EXPECT_EQ(StatOf(Photo).st_ino, Inode);
  EXPECT_EQ(Entries(Folder.path()), QStringList({"p.jpg"}));
}

TEST_F(ReplaceFileTest, TheTrashEntryFollowsTheFreedesktopLayout) {
  const QString Photo = Path(QStringLiteral("照片 1.jpg"));
  for (const char *Content : {"first", "second", "third"}) {
    Put(Photo, Content);
    ReplaceFile(Photo, "crop", &Trash);
  }
  EXPECT_EQ(TrashFiles(), QStringList({"照片 1.2.jpg", "照片 1.3.jpg", "照片 1.jpg"}));
  EXPECT_EQ(Bytes(TrashHome.filePath(QStringLiteral("files/照片 1.3.jpg"))), "third");
  const QByteArray Info = Bytes(TrashHome.filePath(QStringLiteral("info/照片 1.jpg.trashinfo")));
  const QByteArray Encoded = QUrl::toPercentEncoding(QFileInfo(Photo).absoluteFilePath(), "/");
  EXPECT_TRUE(Info.startsWith("[Trash Info]\nPath=" + Encoded + "\nDeletionDate=20"))
      << Info.toStdString();
  EXPECT_EQ(StatOf(TrashHome.filePath(QStringLiteral("files"))).st_mode & 0777, 0700u);
}

TEST_F(ReplaceFileTest, WithoutAUsableTrashTheSaveStillWorks) {
  const QString Photo = Path(QStringLiteral("p.jpg"));
  Put(Photo, "original");
  Put(TrashHome.filePath(QStringLiteral("blocked")), "a file where the trash would go");
  const TTrash Blocked(TrashHome.filePath(QStringLiteral("blocked/Trash")));
  const TReplaceReport Report = ReplaceFile(Photo, "crop", &Blocked);
  EXPECT_TRUE(Report.Replaced);
  EXPECT_FALSE(Report.Original);
  EXPECT_EQ(Bytes(Photo), "crop");
  EXPECT_FALSE(TTrash(QString()).Keep(Photo, TTrash::TKeep::Copy));
}

} // namespace
} // namespace quadrel
