#pragma once

// Files on disk as the safe-save tests look at them, and a way to run one test as another user.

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
  const testing::TestInfo *Info = testing::UnitTest::GetInstance()->current_test_info();
  QProcess Child;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QString::fromLatin1(AsNobodyVariable), Folder);
  Environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
  Environment.remove(QStringLiteral("XDG_DATA_HOME"));
  Child.setProcessEnvironment(Environment);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(
      QStringLiteral("setpriv"),
      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
       QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
       QStringLiteral("--gtest_filter=%1.%2")
           .arg(QString::fromLatin1(Info->test_suite_name()), QString::fromLatin1(Info->name()))});
  ASSERT_TRUE(Child.waitForFinished(60000));
  const QByteArray Output = Child.readAll();
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
}

} // namespace quadrel::test
