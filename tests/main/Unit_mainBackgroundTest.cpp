// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundFixture.h"
#include "FaceRegion.h"
#include "MatteSetup.h"
#include "PortraitFixtures.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QStatusBar>

using namespace quadrel;
using namespace quadrel::test;

namespace {

TEST_F(Background, TheListKeepsThePhotoUntilAColourIsChosen) {
  CopyPortrait(Astronaut().Path, "a.jpg");
  StartWithColours(Photos.path());
  QStringList Names;
  for (int I = 0; I < Colours()->count(); ++I) {
    Names << Colours()->itemText(I);
  }
  EXPECT_EQ(Names, QStringList({"保持原样", "白色", "蓝色", "红色", "自定义…"}));
  EXPECT_EQ(Colours()->currentIndex(), 0);
  EXPECT_EQ(Control<QWidget>("Label10")->geometry().topLeft(), QPoint(370, 162));
  EXPECT_EQ(Colours()->geometry(), QRect(406, 156, 120, 28));
  Click("Button7"); // the frame onto the head
  ASSERT_TRUE(WaitForMatte());
  const QByteArray Before = SaveAs("before.jpg");
  EXPECT_FALSE(Status().contains(QStringLiteral("底色")));

  Choose(2);
  EXPECT_EQ(Status(), QStringLiteral("正在换底色…"));
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("已换为 #438EDB"));
  const QByteArray Blue = SaveAs("blue.jpg");
  EXPECT_NE(Blue, Before);
  // The backdrop above the astronaut's head, in the crop's top row, is the new blue.
  const QImage Crop = ReadJpeg(Other.filePath("blue.jpg"));
  const QRgb Corner = Crop.pixel(3, 3);
  EXPECT_NEAR(qRed(Corner), 0x43, 8);
  EXPECT_NEAR(qGreen(Corner), 0x8e, 8);
  EXPECT_NEAR(qBlue(Corner), 0xdb, 8);

  Choose(0);
  EXPECT_EQ(SaveAs("again.jpg"), Before) << "back to 保持原样, the crop is today's";
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

// 学信网 names its light blue: 蓝色 takes it, a save without it says which entry gives it, and
// the program's own blue passes the program's own check. Other presets keep the plain blue.
TEST_F(Background, WhiteBlueAndRedTakeThePresetsOwnShade) {
  const QImage Photo = ReadPhoto(Astronaut().Path);
  ASSERT_TRUE(WriteFile(PhotoPath("a.jpg"), Jpeg(Photo.scaled(Photo.size() * 2))));
  StartWithColours(Photos.path());
  MainWindow::Choose(QStringLiteral("学信网学历照片"));
  EXPECT_EQ(Colours()->currentIndex(), 0) << "a preset never turns a colour on";
  EXPECT_EQ(Colours()->itemData(1).value<QRgb>(), WhiteBackground);
  EXPECT_EQ(Colours()->itemData(2).value<QRgb>(), 0xff64c5ffu);
  EXPECT_EQ(Colours()->itemData(3).value<QRgb>(), RedBackground);
  Click("Button7");
  ASSERT_TRUE(WaitForMatte());
  const auto SavedAndChecked = [this](const char *Name) {
    SaveAs(Name);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Status().contains(QStringLiteral("规格检查")); }, 60000));
    return Status();
  };
  const QString Kept = SavedAndChecked("kept.jpg");
  EXPECT_TRUE(Kept.contains(QStringLiteral("背景颜色"))) << Kept.toStdString();
  EXPECT_TRUE(Kept.endsWith(QStringLiteral("；底色选“蓝色”可换成 #64C5FF"))) << Kept.toStdString();

  Choose(2);
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("已换为 #64C5FF"));
  const QString Blue = SavedAndChecked("blue.jpg");
  EXPECT_FALSE(Blue.contains(QStringLiteral("背景"))) << Blue.toStdString();

  MainWindow::Choose(QStringLiteral("一寸"));
  EXPECT_EQ(Colours()->itemData(2).value<QRgb>(), BlueBackground);
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("已换为 #438EDB"));
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(Background, TheFaceKeepsItsPixelsAndTheCropIsTheView) {
  CopyPortrait(Astronaut().Path, "a.jpg");
  StartWithColours(Photos.path());
  const QImage AsDrawn = View()->Bitmap().copy();
  Choose(1);
  ASSERT_TRUE(WaitForMatte());
  ASSERT_EQ(Status(), QStringLiteral("已换为 #FFFFFF"));
  const QImage Shown = View()->Bitmap();
  ASSERT_EQ(Shown.size(), AsDrawn.size());
  // Between the eyes and the mouth, well inside the landmarks' hull.
  const TPortrait P = Astronaut();
  const QRect Face = QRectF(P.LeftEye, P.Chin).normalized().toRect().adjusted(0, 0, 20, -10);
  EXPECT_EQ(Shown.copy(Face), AsDrawn.copy(Face));
  EXPECT_EQ(Shown.pixel(220, 5), 0xffffffffu) << "above the hair";
  const QByteArray Saved = SaveAs("white.jpg");
  const QImage Crop = ReadJpeg(Other.filePath("white.jpg"));
  EXPECT_LT(MeanDifference(Crop, Shown.copy(Frame().Left, Frame().Top, 160, 200)), 3.0);
}

TEST_F(Background, TwoPeopleOrNoFaceLeaveThePhotoAsItIs) {
  const struct {
    const char *Name;
    std::function<void(const QString &)> Write;
    QString Reason;
  } Cases[] = {
      // Two people shoulder to shoulder: which of them to take off the backdrop is not told.
      {"pair.jpg", [](const QString &To) { WriteJpeg(To, TwoPortraits()); },
       QStringLiteral("画面里有多个人，无法确定换谁")},
      {"pattern.jpg", [](const QString &To) { WriteJpeg(To, Pattern(400, 300)); },
       QStringLiteral("未找到人脸，无法换底色")},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QTemporaryDir Folder;
    Case.Write(Folder.filePath(QString::fromLatin1(Case.Name)));
    StartWithColours(Folder.path());
    const QByteArray Kept = SaveAs("kept.jpg");
    Choose(3);
    ASSERT_TRUE(WaitForMatte());
    EXPECT_EQ(Status(), Case.Reason);
    EXPECT_EQ(SaveAs("red.jpg"), Kept) << "saved as it is";
  }
}

TEST_F(Background, AResultForAPhotoTheUserLeftIsDropped) {
  CopyPortrait(Astronaut().Path, "a.jpg");
  // The same size, no face: the first photo's matte would fit its view.
  WriteJpeg(PhotoPath("b.jpg"), Pattern(512, 512));
  StartWithColours(Photos.path());
  ShowFile("a.jpg");
  Choose(2);
  EXPECT_EQ(Status(), QStringLiteral("正在换底色…"));
  Click("Button5"); // while the astronaut's matte runs
  ASSERT_TRUE(TForm_main::FileList()[TForm_main::CurIndex()].endsWith(QLatin1String("b.jpg")));
  const QImage Second = View()->Bitmap().copy();
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("未找到人脸，无法换底色"));
  EXPECT_EQ(View()->Bitmap(), Second);
  Click("Button4"); // back: the astronaut is put on blue again
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("已换为 #438EDB"));
  EXPECT_EQ(View()->Bitmap().pixel(220, 5), 0xff438edbu);
}

TEST_F(Background, ACustomColourIsChosenInTheDialogAndShownAsHex) {
  CopyPortrait(Astronaut().Path, "a.jpg");
  StartWithColours(Photos.path());
  Choose(1);
  ASSERT_TRUE(WaitForMatte());
  ChosenColour.reset(); // cancelled: the entry before stays
  Choose(4);
  EXPECT_EQ(Colours()->currentIndex(), 1);
  EXPECT_EQ(OfferedColour, 0xffffffffu);
  ChosenColour = 0xff20c040;
  Choose(4);
  EXPECT_EQ(Colours()->currentText(), QStringLiteral("#20C040"));
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("已换为 #20C040"));
  EXPECT_EQ(View()->Bitmap().pixel(220, 5), 0xff20c040u);
  ChosenColour.reset();
  Choose(4); // chosen again, the dialog offers the colour chosen last
  EXPECT_EQ(OfferedColour, 0xff20c040u);
}

TEST_F(Background, ASavesAnswerStaysWhileThePhotoIsPutOnTheColourAgain) {
  CopyPortrait(Astronaut().Path, "a.jpg");
  StartWithColours(Photos.path());
  Click("Button7"); // the frame onto the head, so the saved photo has a face to matte
  ASSERT_TRUE(WaitForMatte());
  Choose(2);
  ASSERT_TRUE(WaitForMatte());
  Click("Button2");
  const QString Said = Status();
  EXPECT_TRUE(Said.startsWith(QStringLiteral("已保存到 %1").arg(PhotoPath("a.jpg"))))
      << Said.toStdString();
  // The saved photo is drawn and matted again meanwhile; its notices wait behind the answer.
  QElapsedTimer Clock;
  Clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() != Said; }, 10000));
  EXPECT_GE(Clock.elapsed(), 2000);
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("已换为 #438EDB"));

  SaveAs("copy.jpg");
  ASSERT_TRUE(Status().startsWith(QStringLiteral("已保存到 ")));
  Choose(3); // the next action takes the line at once
  EXPECT_EQ(Status(), QStringLiteral("正在换底色…"));
}

} // namespace
