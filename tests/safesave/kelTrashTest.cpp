// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelTrash.h"

#include "SafeSaveSupport.h"
#include "kelSafeWrite.h"

#include <QTemporaryDir>
#include <QUrl>
#include <sys/mount.h>

namespace quadrel {
namespace {

using namespace test;

class TrashTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(TrashHome.isValid());
  }
  QString Photo(const QString &Name, const QByteArray &Data = "original") {
    const QString Path = Folder.filePath(Name);
    Put(Path, Data);
    return Path;
  }
  QStringList TrashInfo() const { return Entries(TrashHome.filePath(QStringLiteral("info"))); }

  QTemporaryDir Folder;
  QTemporaryDir TrashHome;
  TTrash Trash{TrashHome.path()};
};

TEST_F(TrashTest, LongNamesAreKeptUnderAShortenedNameThatFits) {
  const struct {
    const char *What;
    QString Name;
    bool KeepsItsName;
  } Cases[] = {
      {"240 bytes", QString(236, u'a') + QStringLiteral(".jpg"), true},
      {"246 bytes", QString(242, u'b') + QStringLiteral(".jpg"), false},
      {"250 bytes", QString(246, u'c') + QStringLiteral(".jpg"), false},
      {"255 bytes", QString(251, u'd') + QStringLiteral(".jpg"), false},
      {"253 bytes of three-byte characters", QString(83, u'照') + QStringLiteral(".jpg"), false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    const QString Path = Photo(C.Name);
    QString WhyNot;
    const std::optional<TTrashEntry> First = Trash.Keep(Path, TTrash::TKeep::Link, &WhyNot);
    const std::optional<TTrashEntry> Second = Trash.Keep(Path, TTrash::TKeep::Copy, &WhyNot);
    ASSERT_TRUE(First && Second) << WhyNot.toStdString();
    EXPECT_NE(First->FilesPath, Second->FilesPath);
    for (const TTrashEntry &Entry : {*First, *Second}) {
      const QString Info = QFileInfo(Entry.InfoPath).fileName();
      EXPECT_LE(QFile::encodeName(Info).size(), 255);
      EXPECT_EQ(Info, QFileInfo(Entry.FilesPath).fileName() + QStringLiteral(".trashinfo"));
      EXPECT_TRUE(Entry.FilesPath.endsWith(QStringLiteral(".jpg")));
      EXPECT_EQ(Bytes(Entry.FilesPath), "original");
    }
    EXPECT_EQ(QFileInfo(First->FilesPath).fileName() == C.Name, C.KeepsItsName);
    QFile::remove(Path);
  }
}

TEST_F(TrashTest, ANameKeptOverAThousandTimesStillFindsAFreeName) {
  // 1.jpg from a camera, saved from folder after folder.
  ASSERT_TRUE(QDir(TrashHome.path()).mkpath(QStringLiteral("files")));
  ASSERT_TRUE(QDir(TrashHome.path()).mkpath(QStringLiteral("info")));
  for (int N = 1; N <= 1100; ++N) {
    const QString Stored = N == 1 ? QStringLiteral("1.jpg") : QStringLiteral("1.%1.jpg").arg(N);
    Put(TrashHome.filePath(QStringLiteral("files/") + Stored), "older");
    Put(TrashHome.filePath(QStringLiteral("info/") + Stored + QStringLiteral(".trashinfo")),
        "[Trash Info]\n");
  }
  const QString Path = Photo(QStringLiteral("1.jpg"));
  for (int Save = 0; Save < 2; ++Save) {
    const TReplaceReport Report = ReplaceFile(Path, "crop", &Trash);
    ASSERT_TRUE(Report.Original) << Report.NotKept.toStdString();
    EXPECT_TRUE(Report.NotKept.isEmpty());
    EXPECT_EQ(Bytes(Report.Original->FilesPath), Save == 0 ? "original" : "crop");
  }
  EXPECT_EQ(TrashInfo().size(), 1102);
}

// Each case mounts a file system of its own on Top and saves a photo on it.
class TopTrashTest : public TrashTest {
protected:
  QString Top() const { return qEnvironmentVariable(InMountNamespaceVariable); }
  void MountOwnFileSystem(const char *Options = "size=4m") {
    ASSERT_EQ(mount("tmpfs", QFile::encodeName(Top()).constData(), "tmpfs", 0, Options), 0);
  }
  // Runs the test body again where it may mount.
  void RunInOwnNamespace() {
    if (geteuid() != 0 || !MountNamespacesWork()) {
      GTEST_SKIP() << "needs a mount namespace of its own";
    }
    const QString Mount = Folder.filePath(QStringLiteral("mount"));
    ASSERT_TRUE(QDir().mkpath(Mount));
    RunInMountNamespace(Mount);
  }
  static QByteArray InfoPathOf(const TTrashEntry &Entry) {
    const QByteArray Info = Bytes(Entry.InfoPath);
    const qsizetype Start = Info.indexOf("Path=") + 5;
    return QUrl::fromPercentEncoding(Info.mid(Start, Info.indexOf('\n', Start) - Start)).toUtf8();
  }
};

TEST_F(TopTrashTest, APhotoOnAnotherMountIsKeptInThatMountsTrash) {
  if (!RunningInMountNamespace()) {
    RunInOwnNamespace();
    return;
  }
  MountOwnFileSystem();
  const QString Uid = QString::number(geteuid());
  const struct {
    const char *What;
    const char *SharedTrash; // what stands at $topdir/.Trash
    bool HomeUsable;
    bool ThroughLinkedFolder;
    QString Expected; // the trash folder used, under $topdir
  } Cases[] = {
      {"the home trash usable", "", true, false, QStringLiteral(".Trash-") + Uid},
      {"the home trash unusable", "", false, false, QStringLiteral(".Trash-") + Uid},
      {"a linked folder", "", true, true, QStringLiteral(".Trash-") + Uid},
      {"a shared sticky .Trash", "sticky", false, false, QStringLiteral(".Trash/") + Uid},
      {"a shared .Trash without the sticky bit", "plain", true, false,
       QStringLiteral(".Trash-") + Uid},
      {"a shared .Trash that is a link", "link", true, false, QStringLiteral(".Trash-") + Uid},
  };
  const QString Home = TrashHome.filePath(QStringLiteral("home"));
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    const QString Shared = Top() + QStringLiteral("/.Trash");
    if (qstrcmp(C.SharedTrash, "link") == 0) {
      ASSERT_TRUE(QDir().mkpath(Folder.filePath(QStringLiteral("elsewhere"))));
      ASSERT_TRUE(QFile::link(Folder.filePath(QStringLiteral("elsewhere")), Shared));
    } else if (*C.SharedTrash != '\0') {
      ASSERT_TRUE(QDir().mkpath(Shared));
      ASSERT_EQ(chmod(QFile::encodeName(Shared).constData(),
                      qstrcmp(C.SharedTrash, "sticky") == 0 ? 01777 : 0777),
                0);
    }
    if (!C.HomeUsable) {
      Put(Home, "a file where the home trash would go");
    }
    const QString Album = Top() + QStringLiteral("/album");
    ASSERT_TRUE(QDir().mkpath(Album));
    Put(Album + QStringLiteral("/p.jpg"), "original");
    const QString Linked = Folder.filePath(QStringLiteral("linked album"));
    ASSERT_TRUE(!C.ThroughLinkedFolder || QFile::link(Album, Linked));
    const QString Path = (C.ThroughLinkedFolder ? Linked : Album) + QStringLiteral("/p.jpg");

    const TTrash HomeTrash(Home + QStringLiteral("/Trash"));
    const TReplaceReport Saved = ReplaceFile(Path, "crop", &HomeTrash);
    ASSERT_TRUE(Saved.Original) << Saved.NotKept.toStdString();
    EXPECT_EQ(QFileInfo(Saved.Original->FilesPath).absolutePath(),
              Top() + u'/' + C.Expected + QStringLiteral("/files"));
    EXPECT_EQ(Bytes(Saved.Original->FilesPath), "original");
    EXPECT_EQ(InfoPathOf(*Saved.Original), "album/p.jpg") << "relative to $topdir";
    EXPECT_FALSE(QFileInfo::exists(Album + QStringLiteral("/.Trash-") + Uid));

    for (const QString &Made : {Shared, Top() + QStringLiteral("/.Trash-") + Uid, Album, Home,
                                Linked, Folder.filePath(QStringLiteral("elsewhere"))}) {
      if (QFileInfo(Made).isSymLink() || QFileInfo(Made).isFile()) {
        QFile::remove(Made);
      } else {
        QDir(Made).removeRecursively();
      }
    }
  }
}

TEST_F(TopTrashTest, AnOriginalNotKeptSaysWhy) {
  if (!RunningInMountNamespace()) {
    RunInOwnNamespace();
    return;
  }
  MountOwnFileSystem("size=64k");
  // A photo with a second name is written in place, so a copy must fit into the trash.
  const QString Path = Photo(QStringLiteral("p.jpg"), QByteArray(256 * 1024, 'x'));
  ASSERT_EQ(link(QFile::encodeName(Path).constData(),
                 QFile::encodeName(Folder.filePath(QStringLiteral("same.jpg"))).constData()),
            0);
  const TTrash Full(Top() + QStringLiteral("/Trash"));
  const TTrash None{QString()};
  const struct {
    const char *What;
    const TTrash *Trash;
    QString Reason;
  } Cases[] = {
      {"a full trash", &Full, QStringLiteral("磁盘已满")},
      {"no trash at all", &None, NoUsableTrash},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    const TReplaceReport Report = ReplaceFile(Path, "crop", C.Trash);
    EXPECT_TRUE(Report.InPlace);
    EXPECT_FALSE(Report.Original);
    EXPECT_EQ(Report.NotKept, C.Reason);
    EXPECT_EQ(Bytes(Path), "crop");
    EXPECT_TRUE(Entries(Top() + QStringLiteral("/Trash/files")).isEmpty());
  }
}

} // namespace
} // namespace quadrel
