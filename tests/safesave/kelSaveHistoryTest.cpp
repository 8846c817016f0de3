// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelSaveHistory.h"

#include "SafeSaveSupport.h"
#include "kelerror.h"

#include <QTemporaryDir>
#include <functional>

namespace quadrel {
namespace {

using namespace test;

class SaveHistoryTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(TrashHome.isValid());
    Put(Photo, "original");
  }
  void Save(const QByteArray &Data) { History.Add(ReplaceFile(Photo, Data, &Trash)); }
  QString UndoError() {
    try {
      History.UndoLast();
    } catch (const EKelError &Error) {
      return Error.Message();
    }
    return {};
  }
  QStringList TrashFiles() const { return Entries(TrashHome.filePath(QStringLiteral("files"))); }
  QStringList TrashInfo() const { return Entries(TrashHome.filePath(QStringLiteral("info"))); }

  QTemporaryDir Folder;
  QTemporaryDir TrashHome;
  TTrash Trash{TrashHome.path()};
  TSaveHistory History;
  const QString Photo = Folder.filePath(QStringLiteral("p.jpg"));
};

TEST_F(SaveHistoryTest, UndoGivesTheOriginalBackAndEmptiesTheTrash) {
  const ino_t Inode = StatOf(Photo).st_ino;
  Save("crop");
  ASSERT_FALSE(History.IsEmpty());
  EXPECT_EQ(History.UndoLast(), Photo);
  EXPECT_EQ(Bytes(Photo), "original");
  EXPECT_EQ(StatOf(Photo).st_ino, Inode) << "the very file comes back";
  EXPECT_TRUE(TrashFiles().isEmpty());
  EXPECT_TRUE(TrashInfo().isEmpty());
  EXPECT_TRUE(History.IsEmpty());
  EXPECT_EQ(Entries(Folder.path()), QStringList({"p.jpg"}));
}

TEST_F(SaveHistoryTest, TwoSavesTwoUndos) {
  for (const bool Linked : {false, true}) {
    SCOPED_TRACE(Linked ? "written in place" : "replaced by rename");
    const QString Other = Folder.filePath(QStringLiteral("other name.jpg"));
    if (Linked) {
      Put(Photo, "original");
      ASSERT_EQ(link(QFile::encodeName(Photo).constData(), QFile::encodeName(Other).constData()),
                0);
    }
    Save("first crop");
    Save("second crop");
    History.UndoLast();
    EXPECT_EQ(Bytes(Photo), "first crop");
    History.UndoLast();
    EXPECT_EQ(Bytes(Photo), "original");
    if (Linked) {
      EXPECT_EQ(Bytes(Other), "original") << "the other name follows";
      QFile::remove(Other);
    }
    EXPECT_TRUE(History.IsEmpty());
    EXPECT_TRUE(TrashFiles().isEmpty());
  }
}

TEST_F(SaveHistoryTest, UndoThatCannotBeDoneChangesNothing) {
  Save("first crop");
  Save("crop");
  Put(Photo, "changed by someone else");
  EXPECT_EQ(UndoError(), QStringLiteral("不能撤销：%1 在保存之后又被改动过").arg(Photo));
  EXPECT_EQ(Bytes(Photo), "changed by someone else");
  EXPECT_EQ(TrashFiles().size(), 2) << "the trash keeps both originals";

  // The refused save is forgotten; the one before is next, and its trash entry is gone.
  Put(Photo, "first crop");
  for (const QString &Kept : TrashFiles()) {
    QFile::remove(TrashHome.filePath(QStringLiteral("files/") + Kept));
  }
  EXPECT_EQ(UndoError(), QStringLiteral("不能撤销：回收站里已没有 %1 的原照片").arg(Photo));
  EXPECT_EQ(Bytes(Photo), "first crop");
  EXPECT_TRUE(History.IsEmpty());
  EXPECT_EQ(UndoError(), QStringLiteral("没有可以撤销的保存"));
}

TEST_F(SaveHistoryTest, OnlyTheEntryTheSavePutIntoTheTrashIsRestored) {
  const QString Outside = Folder.filePath(QStringLiteral("outside.jpg"));
  const QString Kept = TrashHome.filePath(QStringLiteral("files/p.jpg"));
  const QString Info = TrashHome.filePath(QStringLiteral("info/p.jpg.trashinfo"));
  const struct {
    const char *What;
    std::function<void()> Change;
  } Cases[] = {
      {"the entry's bytes swapped", [&] { Put(Kept, "other bytes"); }},
      {"another file of the same name trashed after the trash was emptied",
       [&] {
         QFile::remove(Kept);
         QFile::remove(Info);
         Put(Kept, "another folder's p.jpg");
         Put(Info, "[Trash Info]\nPath=/elsewhere/p.jpg\nDeletionDate=2026-01-01T00:00:00\n");
       }},
      {"the entry replaced by a link to a file of the same bytes",
       [&] {
         Put(Outside, "original");
         QFile::remove(Kept);
         ASSERT_TRUE(QFile::link(Outside, Kept));
       }},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    Put(Photo, "original");
    Save("crop");
    C.Change();
    const QByteArray Planted = Bytes(Kept);
    EXPECT_EQ(UndoError(),
              QStringLiteral("不能撤销：回收站里的原照片已被删除或替换（%1）").arg(Photo));
    EXPECT_EQ(Bytes(Photo), "crop");
    EXPECT_FALSE(QFileInfo(Photo).isSymLink());
    EXPECT_EQ(Bytes(Kept), Planted) << "an entry that is not ours is left alone";
    EXPECT_TRUE(QFileInfo::exists(Info));
    EXPECT_TRUE(History.IsEmpty());
    QFile::remove(Kept);
    QFile::remove(Info);
  }
  EXPECT_EQ(Bytes(Outside), "original");
}

TEST_F(SaveHistoryTest, UndoWritesOnlyIntoTheFileTheSaveWrote) {
  const QString OtherName = Folder.filePath(QStringLiteral("other name.jpg"));
  const QString Outside = Folder.filePath(QStringLiteral("outside.jpg"));
  ASSERT_EQ(link(QFile::encodeName(Photo).constData(), QFile::encodeName(OtherName).constData()),
            0);
  Save("crop");
  // The photo's name now leads elsewhere, to a file that even holds the saved bytes.
  Put(Outside, "crop");
  ASSERT_TRUE(QFile::remove(Photo));
  ASSERT_TRUE(QFile::link(Outside, Photo));
  EXPECT_EQ(UndoError(), QStringLiteral("不能撤销：%1 在保存之后又被改动过").arg(Photo));
  EXPECT_EQ(Bytes(Outside), "crop");
  EXPECT_EQ(Bytes(OtherName), "crop");
  EXPECT_EQ(TrashFiles().size(), 1) << "the original stays in the trash";
}

TEST_F(SaveHistoryTest, AnUndoWhoseFolderWasDeletedSaysSo) {
  Save("crop");
  ASSERT_TRUE(QDir(Folder.path()).removeRecursively());
  EXPECT_EQ(UndoError(), QStringLiteral("不能撤销：%1 所在的文件夹已被删除").arg(Photo));
  EXPECT_EQ(TrashFiles().size(), 1);
}

TEST_F(SaveHistoryTest, SavesWithoutAKeptOriginalAreNotUndone) {
  History.Add(ReplaceFile(Photo, "crop", nullptr));
  History.Add(ReplaceFile(Folder.filePath(QStringLiteral("new.jpg")), "new", &Trash));
  EXPECT_TRUE(History.IsEmpty());
}

} // namespace
} // namespace quadrel
