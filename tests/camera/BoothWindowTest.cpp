// SPDX-License-Identifier: GPL-3.0-or-later
// The camera window as a booth, through a GStreamer file source of JPEG frames made here from
// the sample portrait.
#include "BoothScenes.h"
#include "FakeCameraHost.h"
#include "Unit1.h"
#include "kelwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

using test::TScene;

// Checks what the camera window says, shoots and files while a stream of drawn scenes plays. A
// test writes its frames, makes them the camera source, sets the order in the fake host and only
// then opens the window, which starts the video at once. Photos, statuses and the order pass
// through the host, where the test reads them back. The camera source and the message box hook
// outlive a test, so TearDown resets both.
constexpr int FrameWidth = 640;
constexpr int FrameHeight = 360;

// What the window showed while a stream played, looked at every 10 ms.
struct TSeen {
  QStringList Guidance; // each text once, in the order first seen
  // Only a repeat of the last phase is left out, so a phase entered again is listed again and
  // count() tells how often it was entered.
  QList<TBoothPhase> Phases;
};

class BoothWindowTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    for (const char *Sub : {"photos", "program", "frames"}) {
      ASSERT_TRUE(QDir(Dir.path()).mkdir(QString::fromUtf8(Sub)));
    }
    Host.Folder = Dir.filePath(QStringLiteral("photos"));
    Host.Program = Dir.filePath(QStringLiteral("program")) + u'/';
    // With 1, 2 and 4 taken, the next free names are 3.jpg and then 5.jpg, which the tests expect.
    for (const char *Name : {"1.jpg", "2.jpg", "4.jpg"}) {
      QFile File(Host.Folder + u'/' + QString::fromUtf8(Name));
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    // Loaded before the stream starts, as the main window preloads them.
    Host.Models = std::make_shared<TFaceModels>();
    ASSERT_TRUE(Host.Models->Load());
    PreviousBox = SetMessageBox(
        [this](TBoxKind, const QString &, const QString &Text) { Boxes.append(Text); });
  }

  void TearDown() override {
    SetMessageBox(PreviousBox);
    SetCameraSourceForTests({});
  }

  // Appends Count frames of Scene (or of no one) to the stream.
  void Frames(int Count, std::optional<TScene> Scene) {
    // Drawn once and saved Count times, so the person in these frames is perfectly still.
    const QImage Frame =
        Scene ? test::SceneFrame(*Scene) : test::EmptyFrame(FrameWidth, FrameHeight);
    // Written runs on across calls, so the names follow without a gap: 000.jpg, 001.jpg and so on.
    // The source reads them by number and would stop at a missing one.
    for (int I = 0; I < Count; ++I, ++Written) {
      ASSERT_TRUE(
          Frame.save(Dir.filePath(QStringLiteral("frames/%1.jpg").arg(Written, 3, 10, QChar(u'0'))),
                     "JPEG", 90));
    }
  }

  // Half the scale on a frame half as wide and high gives the same picture as a default scene at
  // 1280 × 720.
  static TScene Person(double Shift = 0.0) {
    return {.Scale = 0.5, .Shift = Shift, .Width = FrameWidth, .Height = FrameHeight};
  }

  // The frames written so far at 10 a second, once, or over and over.
  void UseStream(bool Loop = false) {
    // The %03d stays in the text for multifilesrc to fill with the frame number; its three digits
    // must match the names Frames writes.
    SetCameraSourceForTests(
        QStringLiteral("multifilesrc location=%1/frames/%03d.jpg loop=%2 "
                       "caps=image/jpeg,framerate=10/1 ! jpegdec")
            .arg(Dir.path(), Loop ? QStringLiteral("true") : QStringLiteral("false")));
  }

  TForm1 *OpenWindow(bool AutoCapture) {
    auto *Form = new TForm1(&Owner, Host);
    // Set before the video opens, so it holds from the first frame. Callers keep the window in a
    // QPointer, as it may delete itself.
    Form->CheckBox1->setChecked(AutoCapture);
    Form->FVideo->Open();
    Form->show();
    return Form;
  }

  // Plays the stream to its end, bounded, noting what the window showed.
  TSeen PlayToTheEnd(TForm1 *Form) {
    // Declared before the timer whose slot writes to it, so the timer is gone first.
    TSeen Seen;
    QTimer Look;
    QObject::connect(&Look, &QTimer::timeout, [&] {
      const QString Text = Form->Label1->text();
      if (!Text.isEmpty() && !Seen.Guidance.contains(Text)) {
        Seen.Guidance.append(Text);
      }
      if (Seen.Phases.isEmpty() || Seen.Phases.last() != Form->Booth().Phase()) {
        Seen.Phases.append(Form->Booth().Phase());
      }
    });
    Look.start(10);
    // The end of the stream shows as the video's problem text. The bound is the playing time, 100
    // ms a frame, and 20 seconds more: 185 frames are given 38.5 seconds.
    const bool Ended =
        QTest::qWaitFor([&] { return !Form->FVideo->Problem().isEmpty(); }, Written * 100 + 20000);
    EXPECT_TRUE(Ended) << "the stream did not end";
    return Seen;
  }

  QString Photo(const QString &Name) const { return Host.Folder + u'/' + Name; }

  QTemporaryDir Dir;
  QWidget Owner;
  test::TFakeHost Host;
  QStringList Boxes;
  TMessageBoxFn PreviousBox;
  int Written = 0;
};

TEST_F(BoothWindowTest, EachPersonWhoHoldsStillIsPhotographedOnceWithTheIdPhotoAtOnce) {
  Frames(5, std::nullopt);
  // Coming in from the picture's left, which is the person's own right.
  for (int Step = 0; Step < 20; ++Step) {
    // The shift goes from -0.3 to -0.015 in steps of 9.6 pixels, so the person arrives at the
    // middle without a jump.
    Frames(1, Person(-0.3 + 0.015 * Step));
  }
  Frames(70, Person());     // held: a second, then 3, 2, 1, then staying on
  // 2.5 seconds with no one, well over the second of absence after which the next person can be
  // photographed.
  Frames(25, std::nullopt); // gone, as long as a person takes to step away and the next in
  Frames(60, Person());     // the next person
  Frames(5, std::nullopt);
  UseStream();
  // The target the ID photos are cut to, hence the 160 × 200 checked at the end.
  Host.Order.Target = {160, 200, TPlacementRule::Head};
  const QPointer<TForm1> Form = OpenWindow(true);
  Form->CheckBox2->setChecked(true);
  EXPECT_TRUE(Form->CheckBox3->isChecked()) << "自动拍照 shows the guide";

  const TSeen Seen = PlayToTheEnd(Form);
  ASSERT_FALSE(Form.isNull()) << "自动拍照 keeps the window open";
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
  EXPECT_EQ(Host.FileList.mid(0), (QStringList{Photo("3.jpg"), Photo("5.jpg")}));
  EXPECT_EQ(Host.Filed, (QList<int>{0, 1}));
  for (const char *Said : {"未检测到人脸", "请往左一点", "好，请保持"}) {
    EXPECT_TRUE(Seen.Guidance.contains(QString::fromUtf8(Said))) << Said;
  }
  // One countdown and one shot for each person: staying on after the shot must not start another.
  EXPECT_EQ(Seen.Phases.count(TBoothPhase::Counting), 2);
  EXPECT_EQ(Seen.Phases.count(TBoothPhase::Taken), 2);

  // Both ID photos, under the photos' names, said on the status line.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Host.Statuses.size() == 2; }, 20000));
  for (const char *Name : {"3.jpg", "5.jpg"}) {
    const QString IdPhoto = Host.Folder + QStringLiteral("/证件照/") + QString::fromUtf8(Name);
    // Looked up by text, so the two may finish in either order.
    EXPECT_TRUE(Host.Statuses.contains(QStringLiteral("证件照已保存到 %1").arg(IdPhoto)));
    EXPECT_EQ(QImage(IdPhoto).size(), QSize(160, 200)) << Name;
  }
  EXPECT_EQ(Form->Label1->text(), CameraGoneText());
  EXPECT_FALSE(Form->Button1->isEnabled());
  Form->close();
}

TEST_F(BoothWindowTest, AFacelessStreamFilesNothing) {
  // Four seconds, as long as a second's hold and a countdown take together, so a face wrongly
  // found would have time to be shot.
  Frames(40, std::nullopt);
  UseStream();
  const QPointer<TForm1> Form = OpenWindow(true);
  const TSeen Seen = PlayToTheEnd(Form);
  EXPECT_EQ(Seen.Guidance.value(0), "未检测到人脸");
  EXPECT_FALSE(Seen.Phases.contains(TBoothPhase::Counting));
  EXPECT_TRUE(Host.FileList.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Photo("3.jpg")));
  Form->close();
}

TEST_F(BoothWindowTest, AFolderThatCannotTakeThePhotoIsSaidBeforeAnyCountdown) {
  // A folder that was never made. The 3.5 seconds of a held pose are enough for a countdown to
  // begin if nothing stopped it.
  Host.Folder = Dir.filePath(QStringLiteral("gone"));
  Frames(35, Person());
  UseStream();
  const QPointer<TForm1> Form = OpenWindow(true);
  const TSeen Seen = PlayToTheEnd(Form);
  EXPECT_TRUE(Seen.Phases.contains(TBoothPhase::Blocked));
  EXPECT_FALSE(Seen.Phases.contains(TBoothPhase::Counting));
  EXPECT_EQ(Form->Label2->text(), PhotoFolderProblem(Host.Folder));
  EXPECT_TRUE(Form->Label2->text().startsWith(QStringLiteral("照片文件夹不存在")));
  EXPECT_TRUE(Host.FileList.isEmpty());
  Form->close();
}

TEST_F(BoothWindowTest, APhotoTakenByHandIsCutIntoItsIdPhotoAfterTheWindowCloses) {
  // A single frame played over and over keeps the camera going for as long as the test needs.
  Frames(1, Person());
  UseStream(true);
  Host.Order.Target = {295, 413, TPlacementRule::Head};
  const QPointer<TForm1> Form = OpenWindow(false);
  // The photo is taken from the picture at hand, so there has to be one before the button is
  // pressed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->FVideo->HasFrame(); }, 10000));
  EXPECT_TRUE(Form->Label1->text().isEmpty()) << "no guide unless asked";
  Form->CheckBox2->setChecked(true);
  Form->Button1Click();
  // Deferred deletion is left to the event loop; asking for it here makes the window's going
  // certain before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Form.isNull());
  // The window is already gone, so the cutting and its status must not depend on it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Host.Statuses.isEmpty(); }, 20000));
  const QString IdPhoto = Host.Folder + QStringLiteral("/证件照/3.jpg");
  EXPECT_EQ(Host.Statuses.value(0), QStringLiteral("证件照已保存到 %1").arg(IdPhoto));
  EXPECT_EQ(QImage(IdPhoto).size(), QSize(295, 413));
}

TEST_F(BoothWindowTest, TheGuideIsDrawnWhereThePlacedFrameFallsOnThePicture) {
  Frames(1, Person());
  UseStream(true);
  Host.Order.Target = {160, 200, TPlacementRule::Head};
  const QPointer<TForm1> Form = OpenWindow(false);
  Form->CheckBox3->setChecked(true);
  // The colour looked for below is that of a good pose, so the test waits for Hold; the message
  // tells what the window asked for instead.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Form->LastReading() && Form->LastReading()->Guidance == TGuidance::Hold; },
      10000))
      << Form->Label1->text().toStdString();
  QWidget *View = Form->Panel1->findChildren<QWidget *>().value(0);
  ASSERT_NE(View, nullptr);
  const QImage Shown = View->grab().toImage();
  const QRectF Guide = Form->LastReading()->Guide.Frame;
  // The guide is in frame pixels and the grab in the view's, so each axis has its own factor.
  const double Sx = double(Shown.width()) / FrameWidth;
  const double Sy = double(Shown.height()) / FrameHeight;
  // Ranges, not one exact colour, since the line may be blended with the picture under it.
  const auto Green = [&](double X, double Y) {
    const QColor C = Shown.pixelColor(int(X), int(Y));
    return C.green() > 150 && C.red() < 120 && C.blue() < 140;
  };
  // The frame's left and right edges, halfway down, in the guide's colour for a good pose.
  const double MidY = (Guide.top() + Guide.height() / 2) * Sy;
  // The neighbouring pixel counts too, as scaling and rounding may move the line by one.
  EXPECT_TRUE(Green(Guide.left() * Sx, MidY) || Green(Guide.left() * Sx + 1, MidY));
  EXPECT_TRUE(Green(Guide.right() * Sx, MidY) || Green(Guide.right() * Sx - 1, MidY));
  // Six pixels outside there must be no green, which rules out a filled area or a picture that is
  // green anyway.
  EXPECT_FALSE(Green(Guide.left() * Sx - 6, MidY)) << "the picture around it is the camera's";
  Form->close();
}

struct TBadSource {
  const char *What;
  const char *Source;
  const char *Says; // the start of what the window says
};

// Shows the pipeline text in a failure; the short name is already part of the test's name.
void PrintTo(const TBadSource &Bad, std::ostream *Out) {
  *Out << Bad.Source;
}

class BoothBadSourceTest : public BoothWindowTest,
                           public testing::WithParamInterface<TBadSource> {};

TEST_P(BoothBadSourceTest, IsSaidAndDisablesThePhotoStep) {
  // The window opens its source at once, so this has to come first.
  SetCameraSourceForTests(QString::fromUtf8(GetParam().Source));
  const QPointer<TForm1> Form = OpenWindow(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->FVideo->Problem().isEmpty(); }, 10000));
  const QString Says = QString::fromUtf8(GetParam().Says);
  // Just the start is compared, since what follows can depend on the source and on GStreamer.
  EXPECT_TRUE(Form->FVideo->Problem().startsWith(Says)) << Form->FVideo->Problem().toStdString();
  EXPECT_EQ(Form->Label1->text(), Form->FVideo->Problem());
  EXPECT_FALSE(Form->Button1->isEnabled());
  // Gives a late photo or message box time to turn up before both lists are checked to be empty.
  QTest::qWait(300);
  EXPECT_TRUE(Host.FileList.isEmpty());
  EXPECT_TRUE(Boxes.isEmpty());
  Form->close();
}

// CameraGoes delivers ten buffers and then ends, so a source that worked at first is held to the
// same checks as those that cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Sources, BoothBadSourceTest,
    testing::Values(
        TBadSource{"NoCamera", "v4l2src device=/dev/video-does-not-exist ! decodebin",
                   "未找到摄像头"},
        TBadSource{"UnknownElement", "no-such-element", "无法打开视频源 no-such-element"},
        TBadSource{"DoesNotParse", "videotestsrc ! ! videoconvert",
                   "无法打开视频源 videotestsrc ! !"},
        TBadSource{"NotVideo", "audiotestsrc is-live=true", "无法打开视频源 audiotestsrc"},
        TBadSource{"CameraGoes",
                   "videotestsrc is-live=true num-buffers=10 ! video/x-raw,width=320,height=240",
                   "摄像头已断开"}),
    [](const testing::TestParamInfo<TBadSource> &Info) { return Info.param.What; });

TEST(CameraListTest, ADeviceIsShownWithItsBestSizeAndOpenedThroughV4l2) {
  EXPECT_EQ(DeviceLabel({QStringLiteral("Integrated Camera"), {}, QSize(1280, 720)}),
            "Integrated Camera (1280×720)");
  // With no size known, the brackets are left out as well.
  EXPECT_EQ(DeviceLabel({QStringLiteral("USB"), {}, {}}), "USB");
  EXPECT_EQ(DeviceSource(QStringLiteral("/dev/video2")), "v4l2src device=/dev/video2 ! decodebin");
  // A device path is wrapped into a pipeline, while a text that is a pipeline already is used as
  // it stands.
  UseCameraSource(QStringLiteral("/dev/video2"));
  EXPECT_EQ(CameraSource(), "v4l2src device=/dev/video2 ! decodebin");
  EXPECT_TRUE(CameraSourceChosen());
  UseCameraSource(QStringLiteral("videotestsrc ! videoconvert"));
  EXPECT_EQ(CameraSource(), "videotestsrc ! videoconvert");
  // The choice outlasts the test, so it is cleared here, and the clearing is checked too.
  SetCameraSourceForTests({});
  EXPECT_FALSE(CameraSourceChosen());
  // Whatever this machine has, each device found opens through a source of its own.
  for (const TCameraDevice &Device : CameraDevices()) {
    // On a machine without a camera the loop has nothing to go through and the test passes.
    EXPECT_TRUE(Device.Source.startsWith(QStringLiteral("v4l2src device=/")))
        << Device.Source.toStdString();
  }
}

} // namespace
} // namespace quadrel
