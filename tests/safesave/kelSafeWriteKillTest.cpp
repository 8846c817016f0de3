// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeSaveSupport.h"
#include "kelSafeWrite.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace quadrel {
namespace {

using namespace test;

// kill -9 at random moments of saves: the photo is always one whole version, and what the
// killed saves leave behind is swept by the next save.
TEST(KilledSaves, LeaveAWholePhotoAndNoPileOfTemporaries) {
  QTemporaryDir Folder;
  QTemporaryDir TrashHome;
  const QString Photo = Folder.filePath(QStringLiteral("p.jpg"));
  Put(Photo, "original");
  const QByteArray Versions[] = {"original", QByteArray(3 << 20, 'a'), QByteArray(2 << 20, 'b')};
  QRandomGenerator Random(20261221);
  int Kills = 0;
  for (int Round = 0; Round < 60; ++Round) {
    QProcess Saver;
    Saver.start(QStringLiteral(QUADREL_KILLEE), {Photo, TrashHome.path()});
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

} // namespace
} // namespace quadrel
