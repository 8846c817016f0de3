// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchCommandLine.h"
#include "BatchFixtures.h"
#include "BatchReport.h"
#include "ChildProcess.h"
#include "PortraitFixtures.h"
#include "jpegfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace quadrel {
namespace {

struct TFinished {
  int Status = -1;
  QString Out;
  QString Err;
};

// The program as a script starts it: no display of any kind, and nothing set for Qt.
QProcessEnvironment Headless() {
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  for (const char *Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    Environment.remove(QString::fromLatin1(Name));
  }
  return Environment;
}

class BatchCli : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Input.isValid()); }

  void Start(QProcess &Program, QStringList Arguments, QStringList Through = {}) {
    Arguments.replaceInStrings(QStringLiteral("IN"), Input.path());
    Arguments.replaceInStrings(QStringLiteral("OTHER"), Other.path());
    test::DieWithParent(Program);
    Program.setProcessEnvironment(Environment);
    if (Through.isEmpty()) {
      Program.start(QStringLiteral(QUADREL_PROGRAM), Arguments);
    } else {
      const QString Launcher = Through.takeFirst();
      Program.start(Launcher, Through << QStringLiteral(QUADREL_PROGRAM) << Arguments);
    }
    ASSERT_TRUE(Program.waitForStarted());
  }
  // What the program wrote to a terminal on its standard error.
  QString RunOnTerminal(const QStringList &Arguments, int &Status) {
    int Master = -1;
    int Slave = -1;
    EXPECT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    QProcess Program;
    Program.setChildProcessModifier([Slave] { dup2(Slave, STDERR_FILENO); });
    Start(Program, Arguments);
    close(Slave);
    EXPECT_TRUE(Program.waitForFinished(120000));
    Status = Program.exitCode();
    fcntl(Master, F_SETFL, O_NONBLOCK);
    QByteArray Terminal;
    char Chunk[4096];
    for (ssize_t Got; (Got = read(Master, Chunk, sizeof Chunk)) > 0;) {
      Terminal.append(Chunk, Got);
    }
    close(Master);
    LastOut = QString::fromUtf8(Program.readAllStandardOutput());
    return QString::fromUtf8(Terminal);
  }
  QString LastOut;
  // Through: a program that starts the program (setpriv and its arguments), or none.
  TFinished Run(const QStringList &Arguments, const QStringList &Through = {}) {
    QProcess Program;
    Start(Program, Arguments, Through);
    EXPECT_TRUE(Program.waitForFinished(120000));
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << "it must not crash";
    return {Program.exitCode(), QString::fromUtf8(Program.readAllStandardOutput()),
            QString::fromUtf8(Program.readAllStandardError())};
  }

  QTemporaryDir Input;
  QTemporaryDir Other;
  QProcessEnvironment Environment = Headless();
};

TEST_F(BatchCli, HelpAndVersionPrintTheirTexts) {
  for (const char *Option : {"--help", "-h"}) {
    const TFinished Help = Run({QString::fromLatin1(Option)});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out, UsageText());
    EXPECT_TRUE(Help.Err.isEmpty()) << Help.Err.toStdString();
  }
  const TFinished Version = Run({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Out.toStdString(), "Quadrel " QUADREL_VERSION "\n");
}

TEST_F(BatchCli, BadArgumentsExitWithTwoAndOneClearLine) {
  const struct {
    QStringList Arguments;
    const char *Message;
  } Cases[] = {
      {{"--batch"}, "--batch 后面缺少值"},
      {{"--batch", "IN/missing"}, "照片文件夹不存在："},
      {{"--batch", "IN", "--quality", "101"}, "--quality 必须是 1 到 100 之间的整数"},
      {{"--batch", "IN", "--size", "wide"}, "--size 要写成 宽x高"},
      {{"--batch", "IN", "--frobnicate"}, "不认识的选项：--frobnicate"},
      {{"--jobs", "4"}, "--jobs 只能和 --batch 一起用"},
      {{"--check", "IN/missing"}, "照片文件夹不存在："},
      {{"--check", "IN", "--out", "OTHER"}, "--out 不能和 --check 一起用"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Arguments.join(u' ').toStdString());
    const TFinished Bad = Run(C.Arguments);
    EXPECT_EQ(Bad.Status, 2);
    EXPECT_TRUE(Bad.Out.isEmpty());
    EXPECT_TRUE(Bad.Err.startsWith(QStringLiteral("Quadrel：") + QString::fromUtf8(C.Message)))
        << Bad.Err.toStdString();
    EXPECT_EQ(Bad.Err.count(u'\n'), 2) << "one line, then where to find the rest";
    EXPECT_TRUE(Bad.Err.endsWith(QStringLiteral("\n用 Quadrel --help 查看全部选项\n")));
  }
}

TEST_F(BatchCli, ABatchWithoutADisplayWritesTheCropsAndTheReportAndSaysWhatToCheck) {
  test::WriteBatchPhotos(Input.path());
  const TFinished Mixed = Run({"--batch", "IN", "--jobs", "2"});
  EXPECT_EQ(Mixed.Status, 1) << "some photos were flagged or failed";
  EXPECT_TRUE(Mixed.Out.contains(QStringLiteral("已写出 2 张，待检查 3 张，失败 2 张")))
      << Mixed.Out.toStdString() << Mixed.Err.toStdString();
  EXPECT_FALSE(Mixed.Err.contains(u'\r')) << "no progress line into a pipe";
  const QString Out = Input.filePath(QStringLiteral("证件照"));
  EXPECT_EQ(QImageReader(Out + "/grace-big.jpg").size(), QSize(358, 441));
  EXPECT_TRUE(QFileInfo::exists(Out + u'/' + ReportFileName));
  EXPECT_TRUE(Mixed.Out.contains(Out + u'/' + ReportFileName));
}

TEST_F(BatchCli, EveryPhotoWrittenExitsWithZero) {
  test::WriteCopies(Input.path(), 3);
  const TFinished Done = Run({"--batch", "IN", "--out", "OTHER/ids", "--preset", "一寸", "--name",
                              "{name}_id", "--quality", "80"});
  EXPECT_EQ(Done.Status, 0) << Done.Out.toStdString() << Done.Err.toStdString();
  EXPECT_EQ(QImageReader(Other.filePath("ids/photo-02_id.jpg")).size(), QSize(295, 413));
}

// The program's own ID photos first, then a folder mixing them with photos that fail.
TEST_F(BatchCli, ACheckOfFinishedPhotosExitsWithOneWhenSomeFailAndReportsEachItem) {
  test::WriteCopies(Input.path(), 2);
  const TFinished Made =
      Run({"--batch", "IN", "--out", "OTHER/ids", "--preset", "二寸", "--with-check"});
  EXPECT_EQ(Made.Status, 0) << Made.Out.toStdString() << Made.Err.toStdString();
  EXPECT_TRUE(Made.Out.contains(QStringLiteral("规格检查：0 张不通过"))) << Made.Out.toStdString();
  const QString Ids = Other.filePath(QStringLiteral("ids"));
  const QString Batch = QString::fromUtf8(test::ReadFile(Ids + u'/' + ReportFileName));
  EXPECT_TRUE(Batch.startsWith(QStringLiteral("文件,结果,缩放比例,取景框左,取景框上,脸宽,标记,"
                                              "输出文件,错误,检查\r\n")))
      << Batch.toStdString();
  EXPECT_EQ(Batch.count(QStringLiteral(",通过\r\n")), 2) << Batch.toStdString();
  ASSERT_TRUE(QFile::remove(Ids + u'/' + ReportFileName));

  const TFinished Passing = Run({"--check", Ids, "--preset", "二寸"});
  EXPECT_EQ(Passing.Status, 0) << Passing.Out.toStdString() << Passing.Err.toStdString();
  EXPECT_TRUE(Passing.Out.contains(QStringLiteral("共 2 张：通过 2 张，不通过 0 张")))
      << Passing.Out.toStdString();

  const QImage Own = QImageReader(Ids + QStringLiteral("/photo-01.jpg")).read();
  ASSERT_TRUE(test::WriteFile(
      Ids + QStringLiteral("/resized.jpg"),
      test::Jpeg(Own.scaled(300, 420, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUADREL_TEST_DATA "/portraits/chelsea.jpg"),
                          Ids + QStringLiteral("/cat.jpg")));
  const TFinished Mixed = Run({"--check", Ids, "--preset", "二寸"});
  EXPECT_EQ(Mixed.Status, 1) << Mixed.Out.toStdString() << Mixed.Err.toStdString();
  EXPECT_TRUE(Mixed.Out.contains(QStringLiteral("共 4 张：通过 2 张，不通过 2 张")))
      << Mixed.Out.toStdString();
  EXPECT_TRUE(Mixed.Out.contains(QStringLiteral("cat.jpg："))) << Mixed.Out.toStdString();
  const QString Csv = QString::fromUtf8(test::ReadFile(Ids + QStringLiteral("/检查报告.csv")));
  EXPECT_TRUE(Csv.startsWith(QStringLiteral("文件,项目,测量值,要求,结果\r\n")))
      << Csv.toStdString();
  EXPECT_TRUE(Csv.contains(QStringLiteral("resized.jpg,像素尺寸,300 × 420,413 × 579,不通过\r\n")))
      << Csv.toStdString();
  EXPECT_TRUE(Csv.contains(QStringLiteral("photo-02.jpg,像素尺寸,413 × 579,413 × 579,通过\r\n")));
  EXPECT_TRUE(Csv.contains(QStringLiteral("cat.jpg,人脸数,0,1,不通过\r\n")));
}

TEST_F(BatchCli, ACheckWithoutAStandardSaysWhichItUsedAndNamesADamagedFile) {
  const QStringList Photos = test::WriteCopies(Input.path(), 1);
  const QByteArray Whole = test::ReadFile(Photos.front());
  ASSERT_TRUE(test::WriteFile(Input.filePath("broken.jpg"), Whole.left(Whole.size() * 4 / 10)));
  const TFinished Done = Run({"--check", "IN"});
  EXPECT_EQ(Done.Status, 1) << Done.Out.toStdString() << Done.Err.toStdString();
  EXPECT_TRUE(
      Done.Out.startsWith(QStringLiteral("没有给 --preset 或 --size：按“居民身份证”的规格检查\n")))
      << Done.Out.toStdString();
  const QString Csv = QString::fromUtf8(test::ReadFile(Input.filePath("检查报告.csv")));
  EXPECT_TRUE(Csv.startsWith(QStringLiteral("文件,项目,测量值,要求,结果,规格\r\n")))
      << Csv.toStdString();
  EXPECT_TRUE(Csv.contains(QStringLiteral(",像素尺寸,")));
  for (const QString &Row : Csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1)) {
    EXPECT_TRUE(Row.endsWith(QStringLiteral(",居民身份证"))) << Row.toStdString();
  }
  // The damaged photo's own line names it.
  const QStringList Lines = Done.Out.split(u'\n');
  const auto Broken = std::find_if(Lines.begin(), Lines.end(), [](const QString &Line) {
    return Line.startsWith(QStringLiteral("broken.jpg："));
  });
  ASSERT_NE(Broken, Lines.end()) << Done.Out.toStdString();
  EXPECT_TRUE(Broken->contains(QStringLiteral("损坏"))) << Broken->toStdString();
  EXPECT_TRUE(Csv.contains(QStringLiteral("broken.jpg,读取,"))) << Csv.toStdString();
}

TEST_F(BatchCli, AnOutputFolderThatCannotBeMadeExitsWithTwo) {
  test::WriteCopies(Input.path(), 1);
  ASSERT_TRUE(test::WriteFile(Other.filePath("file"), "not a folder"));
  const TFinished Blocked = Run({"--batch", "IN", "--out", "OTHER/file/ids"});
  EXPECT_EQ(Blocked.Status, 2);
  EXPECT_TRUE(Blocked.Err.contains(QStringLiteral("不能创建输出文件夹")))
      << Blocked.Err.toStdString();
}

TEST_F(BatchCli, TerminatedMidwayItStopsCleanlyLeavingOnlyWholeFiles) {
  test::WriteCopies(Input.path(), 40);
  QProcess Program;
  Start(Program, {"--batch", "IN", "--jobs", "1"});
  const QString Out = Input.filePath(QStringLiteral("证件照"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !QDir(Out).entryList({"photo-*.jpg"}, QDir::Files).isEmpty(); }, 60000));
  Program.terminate(); // SIGTERM, as a shell's kill sends it
  ASSERT_TRUE(Program.waitForFinished(60000));
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 1);
  EXPECT_TRUE(
      QString::fromUtf8(Program.readAllStandardOutput()).contains(QStringLiteral("已取消")));
  const QStringList Left = QDir(Out).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(Left.contains(ReportFileName));
  EXPECT_LT(Left.size(), 41);
  for (const QString &Name : Left) {
    if (Name != ReportFileName) {
      EXPECT_TRUE(Name.startsWith("photo-") && Name.endsWith(".jpg")) << Name.toStdString();
      EXPECT_FALSE(QImageReader(Out + u'/' + Name).read().isNull()) << Name.toStdString();
    }
  }
}

TEST_F(BatchCli, OnATerminalAProgressLineCountsUp) {
  test::WriteCopies(Input.path(), 3);
  int Status = -1;
  const QString Shown = RunOnTerminal({"--batch", "IN"}, Status);
  EXPECT_EQ(Status, 0);
  EXPECT_TRUE(Shown.contains(QStringLiteral("\r3/3  "))) << Shown.toStdString();
  EXPECT_TRUE(Shown.contains(QStringLiteral("张/秒")));
}

TEST_F(BatchCli, ControlCharactersInANameAreShownNotObeyed) {
  // It sets the terminal's title, then clears the screen.
  const QString Name = QStringLiteral("bad\x1b]0;pwned\x07\x1b[2J.jpg");
  ASSERT_TRUE(test::WriteFile(Input.filePath(Name), "not a photo"));
  int Status = -1;
  const QString Shown = RunOnTerminal({"--batch", "IN"}, Status);
  EXPECT_EQ(Status, 1);
  const QString Escaped = QStringLiteral("bad\\x1b]0;pwned\\x07\\x1b[2J.jpg");
  EXPECT_TRUE(LastOut.contains(QStringLiteral("失败：") + Escaped)) << LastOut.toStdString();
  EXPECT_TRUE(Shown.contains(Escaped)) << "the progress line";
  for (const QString &Printed : {LastOut, QString(Shown).remove(QStringLiteral("\x1b[K"))}) {
    EXPECT_FALSE(Printed.contains(u'\x1b')) << Printed.toStdString();
    EXPECT_FALSE(Printed.contains(u'\x07'));
  }
}

TEST_F(BatchCli, AFolderThatCannotBeReadSaysSo) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to switch users";
  }
  // Root reads every folder: the batch runs as nobody, on root's private folder.
  test::WriteCopies(Input.path(), 1);
  const TFinished Locked =
      Run({"--batch", "IN", "--out", "OTHER"},
          {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--pdeathsig=KILL"});
  EXPECT_EQ(Locked.Status, 2) << Locked.Out.toStdString();
  EXPECT_EQ(Locked.Err, QStringLiteral("Quadrel：不能读取文件夹 %1\n").arg(Input.path()));
}

// A backdrop left as it was is a flag like any other: written when asked, said in 标记, and no
// success. With the matting network Grace Hopper's flag is replaced; without it, it stays.
TEST_F(BatchCli, ARefusedBackdropIsFlaggedAndExitsWithOneEvenWhenWritten) {
  const QString Grace = Input.filePath(QStringLiteral("grace.jpg"));
  ASSERT_TRUE(QFile::copy(test::GraceHopper().Path, Grace));
  const struct {
    const char *Name;
    bool WithModel;
    int Status;
    const char *Flag;
    const char *Background;
  } Cases[] = {
      {"with the model", true, 0, "", "已换为 #438EDB"},
      {"without the model", false, 1, "背景未换", "未安装抠图模型，背景不是纯色"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Environment = Headless();
    if (!Case.WithModel) {
      Environment.insert(QStringLiteral("QUADREL_MATTE_MODEL"), Other.filePath("missing.onnx"));
    }
    const QString Out = Other.filePath(QString::fromUtf8(Case.Name));
    const TFinished Done = Run({"--batch", "IN", "--out", Out, "--size", "160x200", "--background",
                                "blue", "--write-flagged", "--jobs", "1"});
    EXPECT_EQ(Done.Status, Case.Status) << Done.Out.toStdString() << Done.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Out + "/grace.jpg"));
    QFile Csv(Out + u'/' + ReportFileName);
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly));
    const QStringList Lines = QString::fromUtf8(Csv.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(Lines.size(), 2);
    const QStringList Row = Lines[1].split(u',');
    ASSERT_EQ(Row.size(), 10) << Lines[1].toStdString();
    EXPECT_EQ(Row[6], QString::fromUtf8(Case.Flag));
    EXPECT_EQ(Row[9], QString::fromUtf8(Case.Background));
  }
}

TEST_F(BatchCli, TheCameraOptionsOpenTheBoothOnASourceThatFilesAPhotoByItself) {
  // A camera that sends a portrait over and over: the booth holds, counts down and shoots.
  QImage Frame(1280, 720, QImage::Format_RGB888);
  Frame.fill(QColor(120, 124, 128));
  {
    QPainter Painter(&Frame);
    Painter.drawImage(384, 40, QImage(test::GraceHopper().Path));
  }
  const QString FramePath = Other.filePath(QStringLiteral("frame.jpg"));
  ASSERT_TRUE(Frame.save(FramePath, "JPEG", 90));
  Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess Program;
  Start(Program, {"IN", "--camera",
                  QStringLiteral("multifilesrc location=%1 loop=true "
                                 "caps=image/jpeg,framerate=10/1 ! jpegdec")
                      .arg(FramePath),
                  "--auto-capture"});
  const QString Photo = Input.filePath(QStringLiteral("1.jpg"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return QImageReader(Photo).size() == QSize(1280, 720); }, 60000))
      << Program.readAllStandardError().toStdString();
  EXPECT_EQ(Program.state(), QProcess::Running);
  Program.kill();
  EXPECT_TRUE(Program.waitForFinished(10000));
}

} // namespace
} // namespace quadrel
