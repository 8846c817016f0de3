// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files on disk as the safe-save tests look at them, and a way to run one test as another user.

#include "ChildProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel::test {

inline QByteArray Bytes(const QString &Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<unreadable>");
}

inline void Put(const QString &Path, const QByteArray &Data) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
  ASSERT_EQ(File.write(Data), Data.size());
}

inline struct stat StatOf(const QString &Path) {
  struct stat Status {};
  EXPECT_EQ(stat(QFile::encodeName(Path).constData(), &Status), 0) << Path.toStdString();
  return Status;
}

// Every entry of the folder, hidden ones too: a temporary left behind shows here.
inline QStringList Entries(const QString &Folder) {
  return QDir(Folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the current test again in a child process started by Launcher with its arguments, the
// test's own program and filter after them, and checks that it passed there.
inline void RunThisTestThrough(const QString &Launcher, QStringList Arguments,
                               const QProcessEnvironment &Environment) {
  const testing::TestInfo *Info = testing::UnitTest::GetInstance()->current_test_info();
  Arguments << QCoreApplication::applicationFilePath()
            << QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromLatin1(Info->test_suite_name()),
                        QString::fromLatin1(Info->name()));
  QProcess Child;
  DieWithParent(Child);
  Child.setProcessEnvironment(Environment);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(Launcher, Arguments);
  ASSERT_TRUE(Child.waitForFinished(60000)) << "killed after a minute";
  const QByteArray Output = Child.readAll();
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
}

// Set in the copy of a test that runs as the user nobody; its value is the folder to work in.
constexpr const char *AsNobodyVariable = "QUADREL_TEST_AS_NOBODY";

inline bool RunningAsNobody() {
  return qEnvironmentVariableIsSet(AsNobodyVariable);
}

// Runs the current test again in a child process as nobody, with Folder opened to everyone.
// Permission checks mean nothing to root, so this is how they are tested for real.
inline void RunAsNobody(const QString &Folder) {
  ASSERT_EQ(geteuid(), 0u) << "needs root to switch users";
  ASSERT_EQ(chmod(QFile::encodeName(Folder).constData(), 0777), 0);
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QString::fromLatin1(AsNobodyVariable), Folder);
  Environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
  Environment.remove(QStringLiteral("XDG_DATA_HOME"));
  RunThisTestThrough(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig=KILL")},
                     Environment);
}

// Set in the copy of a test that runs in a mount namespace of its own; its value is the folder
// on which that copy may mount what it needs.
constexpr const char *InMountNamespaceVariable = "QUADREL_TEST_IN_MOUNT_NAMESPACE";

inline bool RunningInMountNamespace() {
  return qEnvironmentVariableIsSet(InMountNamespaceVariable);
}

inline bool MountNamespacesWork() {
  QProcess Probe;
  DieWithParent(Probe);
  Probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
  return Probe.waitForFinished(10000) && Probe.exitStatus() == QProcess::NormalExit &&
         Probe.exitCode() == 0;
}

// Runs the current test again in a child process with a mount namespace of its own, so that it
// may mount a file system on Folder that nobody else sees and that goes when the child ends.
inline void RunInMountNamespace(const QString &Folder) {
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QString::fromLatin1(InMountNamespaceVariable), Folder);
  RunThisTestThrough(
      QStringLiteral("unshare"),
      {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private")},
      Environment);
}

} // namespace quadrel::test
