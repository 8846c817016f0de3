// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a test starts must not outlive it: a child dies with the test process, however the test
// ends (a timeout's SIGKILL included), and a folder the test writes to goes with it.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quadrel::test {

// The child gets SIGKILL when the test process dies. The parent may already be gone by the time
// the child sets this up; it then ends at once rather than run on as an orphan.
inline void DieWithParent(QProcess &Child) {
  const pid_t Parent = getpid();
  Child.setChildProcessModifier([Parent, Before = Child.childProcessModifier()] {
    if (Before) {
      Before();
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent) {
      _exit(127);
    }
  });
}

// The same for a child that is this project's own program: it is told its parent and checks.
inline void DieWithParent(pid_t Parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != Parent) {
    _exit(127);
  }
}

// A temporary folder removed when the test ends, also when the test process is killed: a small
// shell, which reads nothing until the test's end closes its input, then removes the folder.
class TSweptFolder {
public:
  TSweptFolder() {
    FSweeper.setProgram(QStringLiteral("/bin/sh"));
    FSweeper.setArguments({QStringLiteral("-c"),
                           QStringLiteral("cat >/dev/null; sleep 0.3; rm -rf -- \"$0\""),
                           FFolder.path()});
    FSweeper.setStandardOutputFile(QProcess::nullDevice());
    FSweeper.start();
    FSweeper.waitForStarted();
  }
  ~TSweptFolder() {
    FFolder.remove();
    FSweeper.closeWriteChannel();
    FSweeper.waitForFinished(5000);
  }
  TSweptFolder(const TSweptFolder &) = delete;
  TSweptFolder &operator=(const TSweptFolder &) = delete;

  bool isValid() const { return FFolder.isValid() && FSweeper.state() == QProcess::Running; }
  QString path() const { return FFolder.path(); }
  QString filePath(const QString &Name) const { return FFolder.filePath(Name); }

private:
  QTemporaryDir FFolder;
  QProcess FSweeper;
};

} // namespace quadrel::test
