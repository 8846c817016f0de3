// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelFileIdentity.h"

#include "jpegfixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {
namespace {

// Checks how a file's identity answers to changes of the file behind a name, to its modification
// time, to hard and symbolic links, and to names that lead nowhere. Each test builds its files in
// a temporary folder of its own, reads the identity by path and compares nodes, whole identities
// or single fields. Paths are encoded as bytes here before they reach the system calls, which know
// nothing of QString.
QByteArray Native(const QString &Path) {
  return QFile::encodeName(Path);
}

TEST(FileIdentity, TellsEachChangeThatMakesItAnotherFile) {
  const struct {
    const char *Name;
    std::function<void(const QString &A, const QString &B)> Change;
    bool SameFile; // the same node
    bool Same;     // the same identity
  } Cases[] = {
      {"left alone", [](const QString &, const QString &) {}, true, true},
      {"read", [](const QString &A, const QString &) { ASSERT_FALSE(test::ReadFile(A).isEmpty()); },
       true, true},
      {"rewritten in place with its size and modification time restored",
       [](const QString &A, const QString &) {
         ASSERT_TRUE(test::RewriteKeepingSizeAndTimes(A, 10));
       },
       true, false},
      {"replaced by another renamed over it",
       [](const QString &A, const QString &B) {
         ASSERT_EQ(::rename(Native(B).constData(), Native(A).constData()), 0);
       },
       false, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QTemporaryDir Folder;
    const QString A = Folder.filePath(QStringLiteral("a.jpg"));
    const QString B = Folder.filePath(QStringLiteral("b.jpg"));
    // Alike in size, so that only the identity can tell them apart.
    ASSERT_TRUE(test::WriteFile(A, QByteArray(64, 'a')));
    ASSERT_TRUE(test::WriteFile(B, QByteArray(64, 'b')));
    // File system timestamps can advance in coarse ticks, so a change in the same tick as the
    // write could leave them equal. The waits therefore stand between the writes and the first
    // reading.
    ASSERT_TRUE(test::WaitPastLastChange(A));
    ASSERT_TRUE(test::WaitPastLastChange(B));
    const std::optional<TFileIdentity> Before = FileIdentityOf(A);
    ASSERT_TRUE(Before);
    Case.Change(A, B);
    const std::optional<TFileIdentity> After = FileIdentityOf(A);
    ASSERT_TRUE(After);
    // The node and the whole identity are judged apart: a rewrite in place keeps the node but not
    // the identity, while a rename puts the node of B under the name of A and changes both.
    EXPECT_EQ(After->Node == Before->Node, Case.SameFile);
    EXPECT_EQ(*After == *Before, Case.Same);
  }
}

TEST(FileIdentity, KeepsTheNanosecondsOfTheModificationTime) {
  QTemporaryDir Folder;
  const QString A = Folder.filePath(QStringLiteral("a.jpg"));
  ASSERT_TRUE(test::WriteFile(A, "x"));
  // The first entry is the access time, left as it is; the second is the modification time.
  // 1,700,000,000 s times 10^9 plus 123,456,789 ns gives the value expected below, which a double
  // could not hold exactly.
  const timespec Times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Native(A).constData(), Times, 0), 0);
  const std::optional<TFileIdentity> File = FileIdentityOf(A);
  ASSERT_TRUE(File);
  EXPECT_EQ(File->MTimeNs, 1'700'000'000'123'456'789LL);
  EXPECT_EQ(File->Size, 1);
}

TEST(FileIdentity, OtherNamesOfTheFileAreTheFileItself) {
  QTemporaryDir Folder;
  const QString A = Folder.filePath(QStringLiteral("a.jpg"));
  const QString Hard = Folder.filePath(QStringLiteral("hard.jpg"));
  const QString Soft = Folder.filePath(QStringLiteral("soft.jpg"));
  ASSERT_TRUE(test::WriteFile(A, "photo"));
  ASSERT_EQ(::link(Native(A).constData(), Native(Hard).constData()), 0);
  ASSERT_EQ(::symlink(Native(A).constData(), Native(Soft).constData()), 0);
  const std::optional<TFileIdentity> File = FileIdentityOf(A);
  ASSERT_TRUE(File);
  // File holds a value, so equality also requires that the lookup by the other name succeeded.
  EXPECT_EQ(FileIdentityOf(Hard), File);
  EXPECT_EQ(FileIdentityOf(Soft), File);
}

TEST(FileIdentity, NothingForANameThatLeadsNowhere) {
  QTemporaryDir Folder;
  const QString Dangling = Folder.filePath(QStringLiteral("dangling.jpg"));
  // The link itself exists and only its target is absent, so the lookup has to follow the link to
  // come back empty.
  ASSERT_EQ(::symlink("gone.jpg", Native(Dangling).constData()), 0);
  EXPECT_FALSE(FileIdentityOf(Folder.filePath(QStringLiteral("missing.jpg"))));
  EXPECT_FALSE(FileIdentityOf(Dangling));
}

} // namespace
} // namespace quadrel
