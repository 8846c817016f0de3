// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "FakeCameraHost.h"
#include "kelwindows.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

const QString TestSource =
    QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240");
constexpr int WaitMs = 10000;

void Touch(const QString &FileName) {
  QFile File(FileName);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << FileName.toStdString();
}

// The first entry of the file's first quantization table: 3 at quality 90, 1 at 100.
int FirstLuminanceQuantizer(const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    return -1;
  }
  const QByteArray Data = File.readAll();
  const qsizetype Dqt = Data.indexOf(QByteArray("\xFF\xDB", 2));
  return Dqt < 0 || Dqt + 5 >= Data.size() ? -1 : quint8(Data[Dqt + 5]);
}

// -- Next free photo number ----------------------------------------------------------------

struct TNextPhotoCase {
  const char *What;
  QStringList Present;
  bool FinalSlash;
  const char *Expected;
};

void PrintTo(const TNextPhotoCase &Case, std::ostream *Out) {
  *Out << Case.What;
}

class NextPhotoNameTest : public testing::TestWithParam<TNextPhotoCase> {};

TEST_P(NextPhotoNameTest, TakesTheSmallestFreeNumberOnDisk) {
  const TNextPhotoCase &Case = GetParam();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const QString &Name : Case.Present) {
    Touch(Dir.filePath(Name));
  }
  const QString Folder = Case.FinalSlash ? Dir.path() + u'/' : Dir.path();
  EXPECT_EQ(NextPhotoName(Folder), Dir.path() + u'/' + QString::fromUtf8(Case.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NextPhotoNameTest,
    testing::Values(TNextPhotoCase{"EmptyFolder", {}, false, "1.jpg"},
                    TNextPhotoCase{"GapIsFilledFirst", {"1.jpg", "2.jpg", "4.jpg"}, false, "3.jpg"},
                    TNextPhotoCase{"FinalSlashKept", {"1.jpg", "2.jpg", "4.jpg"}, true, "3.jpg"},
                    TNextPhotoCase{"OnlyTwoPresent", {"2.jpg"}, false, "1.jpg"},
                    TNextPhotoCase{"PastTen",
                                   {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg",
                                    "8.jpg", "9.jpg", "10.jpg"},
                                   true,
                                   "11.jpg"},
                    TNextPhotoCase{
                        "OtherNamesDoNotBlock", {"01.jpg", "1.jpeg", "1.bmp"}, false, "1.jpg"}),
    [](const testing::TestParamInfo<TNextPhotoCase> &Info) { return Info.param.What; });

TEST(NextPhotoNameRootTest, TheRootFolderGetsOneSlash) {
  if (QFileInfo::exists(QStringLiteral("/1.jpg"))) {
    GTEST_SKIP() << "/1.jpg exists here";
  }
  EXPECT_EQ(NextPhotoName(QStringLiteral("/")), "/1.jpg");
}

TEST(NextPhotoNameDirTest, AFolderNamedLikeAPhotoBlocksItsNumber) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("1.jpg")));
  EXPECT_EQ(NextPhotoName(Dir.path()), Dir.path() + QStringLiteral("/2.jpg"));
}

TEST(TempCaptureFileTest, BesideTheProgramOrElseInTheUserCache) {
  QStandardPaths::setTestModeEnabled(true);
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Program = Dir.path() + u'/';
  EXPECT_EQ(TempCaptureFile(Program), Program + QStringLiteral("temp.bmp"));

  const QString Cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  EXPECT_EQ(TempCaptureFile(Dir.filePath(QStringLiteral("not-there/"))),
            Cache + QStringLiteral("/temp.bmp"));
  EXPECT_TRUE(QFileInfo(Cache).isDir());
}

// -- The camera window ---------------------------------------------------------------------

using test::TFakeHost;

struct TBox {
  TBoxKind Kind;
  QString Text;
};

class TForm1Test : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("photos")));
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("program")));
    Host.Folder = Dir.filePath(QStringLiteral("photos"));
    Host.Program = Dir.filePath(QStringLiteral("program")) + u'/';
    for (const char *Name : {"1.jpg", "2.jpg", "4.jpg"}) {
      const QString Photo = Photos(QString::fromUtf8(Name));
      Touch(Photo);
      Host.FileList.append(Photo);
    }
    Host.CurIndex = 0;
    SetCameraSourceForTests(TestSource);
    PreviousBox = SetMessageBox([this](TBoxKind Kind, const QString &, const QString &Text) {
      Boxes.append({Kind, Text});
    });
  }

  void TearDown() override {
    SetMessageBox(PreviousBox);
    SetCameraSourceForTests({});
  }

  QString Photos(const QString &Name) const { return Host.Folder + u'/' + Name; }
  QString Temp() const { return Host.Program + QStringLiteral("temp.bmp"); }

  // Opened and shown as the main window does it, but not modal, so the test goes on.
  TForm1 *OpenWindow() {
    auto *Form = new TForm1(&Owner, Host);
    Form->FVideo->Open();
    Form->show();
    return Form;
  }

  static bool WaitForFrame(TForm1 *Form) {
    return QTest::qWaitFor([&] { return Form->FVideo->HasFrame(); }, WaitMs);
  }

  static bool FreedAfterClose(const QPointer<TForm1> &Form) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Form.isNull();
  }

  void ExpectNothingFiled(const QStringList &FileList) {
    EXPECT_EQ(Host.FileList, FileList);
    EXPECT_EQ(Host.CurIndex, 0);
    EXPECT_TRUE(Host.Shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Photos(QStringLiteral("3.jpg"))));
  }

  QTemporaryDir Dir;
  QWidget Owner;
  TFakeHost Host;
  QList<TBox> Boxes;
  TMessageBoxFn PreviousBox;
};

TEST_F(TForm1Test, LooksAsDesignedAndDoesNotOpenTheCameraItself) {
  const QPointer<TForm1> Form = new TForm1(&Owner, Host);
  EXPECT_EQ(Form->windowTitle(), "摄像头拍照");
  // The booth's controls go below the picture and 拍照, the window taller by their rows.
  EXPECT_EQ(Form->size(), QSize(508, 656));
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_TRUE(Form->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(Form->Panel1, Form->findChild<QFrame *>(QStringLiteral("Panel1")));
  EXPECT_EQ(Form->Panel1->geometry(), QRect(2, -1, 503, 514));
  EXPECT_EQ(Form->Panel1->frameStyle(), QFrame::Panel | QFrame::Sunken);
  EXPECT_EQ(Form->Button1, Form->findChild<QPushButton *>(QStringLiteral("Button1")));
  EXPECT_EQ(Form->Button1->geometry(), QRect(223, 522, 102, 41));
  EXPECT_EQ(Form->Button1->text(), "拍照");
  ASSERT_NE(Form->FVideo, nullptr);
  EXPECT_EQ(Form->FVideo->State(), Tkelvideo::TState::Idle);
  delete Form;
}

TEST_F(TForm1Test, PhotoFillsTheGapIsAppendedShownAndClosesTheWindow) {
  // Exactly the main window's way of opening it, modal, with the user's click from a timer.
  const QPointer<TForm1> Form = new TForm1(&Owner, Host);
  Form->FVideo->Open();
  QTimer User;
  QObject::connect(&User, &QTimer::timeout, [&] {
    if (Form != nullptr && Form->isVisible() && Form->FVideo->HasFrame()) {
      Form->Button1->click();
    }
  });
  User.start(20);
  QTimer::singleShot(WaitMs, Form, [&] { Form->reject(); });
  Form->exec();
  User.stop();

  EXPECT_TRUE(Form.isNull());
  EXPECT_TRUE(Boxes.isEmpty());
  const QString Photo = Photos(QStringLiteral("3.jpg"));
  ASSERT_EQ(Host.FileList.size(), 4);
  EXPECT_EQ(Host.FileList.last(), Photo);
  EXPECT_EQ(Host.CurIndex, 3);
  EXPECT_EQ(Host.Shown, QList<int>{3});
  QImageReader Reader(Photo);
  EXPECT_EQ(Reader.format(), "jpeg");
  EXPECT_EQ(Reader.read().size(), QSize(320, 240));
  EXPECT_EQ(FirstLuminanceQuantizer(Photo), 3) << "quality 90, not the main window's setting";
  // The capture file stays behind for the next photo to replace.
  EXPECT_TRUE(QFileInfo::exists(Temp()));

  // A later opening takes the next free number on disk: 3.jpg now exists, and 5.jpg,
  // though not in the list, blocks its number too.
  Touch(Photos(QStringLiteral("5.jpg")));
  const QPointer<TForm1> Later = OpenWindow();
  ASSERT_TRUE(WaitForFrame(Later));
  Later->Button1Click();
  EXPECT_TRUE(FreedAfterClose(Later));
  EXPECT_EQ(Host.FileList.last(), Photos(QStringLiteral("6.jpg")));
  EXPECT_EQ(Host.Shown, (QList<int>{3, 4}));
}

struct TCloseWay {
  const char *What;
  void (*Close)(TForm1 &Form);
};

void PrintTo(const TCloseWay &Way, std::ostream *Out) {
  *Out << Way.What;
}

class TForm1CloseTest : public TForm1Test, public testing::WithParamInterface<TCloseWay> {};

TEST_P(TForm1CloseTest, ClosingWithoutAPhotoFilesNothingAndDetaches) {
  const QStringList Before = Host.FileList;
  const QPointer<TForm1> Form = OpenWindow();
  int Detaches = 0;
  Form->FVideo->SetOnDetach([&] { ++Detaches; });
  ASSERT_TRUE(WaitForFrame(Form));

  GetParam().Close(*Form);
  EXPECT_EQ(Detaches, 1);
  EXPECT_TRUE(FreedAfterClose(Form));
  ExpectNothingFiled(Before);
  EXPECT_FALSE(QFileInfo::exists(Temp()));
  EXPECT_TRUE(Boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TForm1CloseTest,
    testing::Values(TCloseWay{"CloseBox", [](TForm1 &Form) { Form.close(); }},
                    TCloseWay{"Escape",
                              [](TForm1 &Form) { QTest::keyClick(&Form, Qt::Key_Escape); }}),
    [](const testing::TestParamInfo<TCloseWay> &Info) { return Info.param.What; });

TEST_F(TForm1Test, WithoutACameraThePhotoStepStopsWithAnError) {
  SetCameraSourceForTests(QStringLiteral("v4l2src device=/dev/video-does-not-exist"));
  // An earlier photo's frame must not be filed again as the new photo.
  Touch(Temp());
  const QStringList Before = Host.FileList;
  const QPointer<TForm1> Form = OpenWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->FVideo->NoCamera(); }, WaitMs));

  // 拍照 is disabled; called all the same, the photo step refuses.
  EXPECT_FALSE(Form->Button1->isEnabled());
  Form->Button1->click();
  EXPECT_TRUE(Boxes.isEmpty());
  Form->Button1Click();
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_EQ(Boxes[0].Kind, TBoxKind::Error);
  EXPECT_EQ(Boxes[0].Text, "摄像头没有送来图像");
  ExpectNothingFiled(Before);
  EXPECT_FALSE(FreedAfterClose(Form));
  EXPECT_TRUE(Form->isVisible());
  Form->close();
}

TEST_F(TForm1Test, WithNoCameraListedThePhotoButtonIsOffFromTheStart) {
  SetCameraSourceForTests({});
  auto *Form = new TForm1(&Owner, Host);
  const auto Close = qScopeGuard([Form] { Form->close(); });
  if (Form->ComboBox1->itemText(0) != NoCameraText()) {
    GTEST_SKIP() << "this machine has a camera";
  }
  EXPECT_FALSE(Form->Button1->isEnabled()) << "while \"未找到摄像头\" shows";
}

TEST_F(TForm1Test, APhotoThatCannotBeWrittenStopsWithAnErrorAndTheWindowStays) {
  Host.Folder = Dir.filePath(QStringLiteral("gone"));
  const QStringList Before = Host.FileList;
  const QPointer<TForm1> Form = OpenWindow();
  ASSERT_TRUE(WaitForFrame(Form));

  Form->Button1Click();
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_EQ(Boxes[0].Kind, TBoxKind::Error);
  EXPECT_EQ(Boxes[0].Text, QStringLiteral("不能保存照片 %1/1.jpg").arg(Host.Folder));
  EXPECT_EQ(Host.FileList, Before);
  EXPECT_EQ(Host.CurIndex, 0);
  EXPECT_TRUE(Host.Shown.isEmpty());
  EXPECT_FALSE(FreedAfterClose(Form));
  EXPECT_TRUE(Form->FVideo->HasFrame());
  Form->close();
}

} // namespace
} // namespace quadrel
