// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"
#include "SafeSaveSupport.h"
#include "kelSafeWrite.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>

namespace quadrel {
namespace {

using namespace test;

// kill -9 at random moments of saves: the photo is always one whole version, and what the
// killed saves leave behind is swept by the next save.
TEST(KilledSaves, LeaveAWholePhotoAndNoPileOfTemporaries) {
  TSweptFolder Folder;
  TSweptFolder TrashHome;
  ASSERT_TRUE(Folder.isValid() && TrashHome.isValid());
  const QString Photo = Folder.filePath(QStringLiteral("p.jpg"));
  Put(Photo, "original");
  const QByteArray Versions[] = {"original", QByteArray(3 << 20, 'a'), QByteArray(2 << 20, 'b')};
  QRandomGenerator Random(20261221);
  int Kills = 0;
  for (int Round = 0; Round < 60; ++Round) {
    QProcess Saver;
    DieWithParent(Saver);
    Saver.start(QStringLiteral(QUADREL_KILLEE),
                {Photo, TrashHome.path(), QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(Saver.waitForStarted());
    QThread::usleep(Random.bounded(1000, 40000));
    kill(static_cast<pid_t>(Saver.processId()), SIGKILL);
    ASSERT_TRUE(Saver.waitForFinished());
    Kills += Saver.exitStatus() == QProcess::CrashExit;
    const QByteArray Now = Bytes(Photo);
    ASSERT_TRUE(std::find(std::begin(Versions), std::end(Versions), Now) != std::end(Versions))
        << "round " << Round << ": " << Now.size() << " bytes";
  }
  EXPECT_GT(Kills, 50);
  // Temporaries younger than the sweep's grace may stay; older ones go with the next save.
  QThread::sleep(3);
  ReplaceFile(Photo, "final", nullptr);
  EXPECT_EQ(Entries(Folder.path()), QStringList({"p.jpg"}));
  EXPECT_EQ(Bytes(Photo), "final");
}

pid_t ParentOf(const QString &Pid) {
  QFile Status(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!Status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  // pid (name) state ppid …, where the name may hold spaces and parentheses
  const QByteArray Line = Status.readAll();
  return static_cast<pid_t>(Line.mid(Line.lastIndexOf(')') + 2).split(' ').value(1).toLong());
}

// Processes other than this one and its own children whose command line names something under
// Folder.
int ProcessesMentioning(const QString &Folder) {
  int Found = 0;
  for (const QString &Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile CommandLine(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    if (Pid.toInt() > 0 && Pid.toInt() != getpid() && ParentOf(Pid) != getpid() &&
        CommandLine.open(QIODevice::ReadOnly) &&
        CommandLine.readAll().contains(QFile::encodeName(Folder))) {
      ++Found;
    }
  }
  return Found;
}

qint64 BytesUnder(const QString &Folder) {
  qint64 Total = 0;
  for (QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       It.hasNext();) {
    Total += It.nextFileInfo().size();
  }
  return Total;
}

// The test above killed midway, as a CTest timeout or a crash ends it: the saver it started
// dies with it, and its folders go too.
TEST(KilledSaves, AKilledTestLeavesNoSaverRunningAndNoPileOnDisk) {
  TSweptFolder Temporaries;
  ASSERT_TRUE(Temporaries.isValid());
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("TMPDIR"), Temporaries.path());
  QProcess Test;
  DieWithParent(Test);
  Test.setProcessEnvironment(Environment);
  Test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Test.setStandardOutputFile(QProcess::nullDevice());
  Test.start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=KilledSaves.LeaveAWholePhotoAndNoPileOfTemporaries")});
  ASSERT_TRUE(Test.waitForStarted());
  QThread::msleep(1500);
  ASSERT_GT(ProcessesMentioning(Temporaries.path()), 0) << "the test had started saving";
  kill(static_cast<pid_t>(Test.processId()), SIGKILL);
  ASSERT_TRUE(Test.waitForFinished(10000));
  QThread::sleep(3);
  EXPECT_EQ(ProcessesMentioning(Temporaries.path()), 0);
  EXPECT_LT(BytesUnder(Temporaries.path()), 50 << 20);
  EXPECT_EQ(QDir(Temporaries.path()).entryList({QStringLiteral("kelSafeWrite_kill_test-*")}),
            QStringList())
      << "its folders went with it";
}

} // namespace
} // namespace quadrel
