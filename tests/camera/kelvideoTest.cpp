// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelvideo.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

const QString TestSource =
    QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240");
constexpr int WaitMs = 10000;

class TkelvideoTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Panel.resize(503, 514);
  }

  QString Path(const QString &Name) const { return Dir.filePath(Name); }

  // Counts detaches of Video from here on.
  void CountDetaches(Tkelvideo &Video) {
    Video.SetOnDetach([this] { ++Detaches; });
  }

  QTemporaryDir Dir;
  QWidget Panel;
  int Detaches = 0;
};

TEST_F(TkelvideoTest, BeforeOpenItCreatesNothingAndSavesNothing) {
  {
    Tkelvideo Video(&Panel, TestSource);
    CountDetaches(Video);
    EXPECT_EQ(Video.State(), Tkelvideo::TState::Idle);
    EXPECT_TRUE(Panel.children().isEmpty());
    EXPECT_FALSE(Video.SaveFrame(Path("frame.bmp")));
    Video.Disconnect();
  }
  EXPECT_FALSE(QFileInfo::exists(Path("frame.bmp")));
  EXPECT_EQ(Detaches, 0);
}

TEST_F(TkelvideoTest, OpenCoversThePanelAtItsSizeThenAndFramesArrive) {
  Tkelvideo Video(&Panel, TestSource);
  Video.Open();
  EXPECT_EQ(Video.State(), Tkelvideo::TState::Live);
  const QList<QWidget *> Areas = Panel.findChildren<QWidget *>();
  ASSERT_EQ(Areas.size(), 1);
  EXPECT_EQ(Areas[0]->geometry(), QRect(0, 0, 503, 514));
  Panel.resize(200, 100);
  EXPECT_EQ(Areas[0]->geometry(), QRect(0, 0, 503, 514));

  ASSERT_TRUE(QTest::qWaitFor([&] { return Video.HasFrame(); }, WaitMs));
  EXPECT_FALSE(Video.NoCamera());
  EXPECT_EQ(Video.FrameSize(), QSize(320, 240));
}

TEST_F(TkelvideoTest, CompressedCameraFramesAreDecoded) {
  // The shape of the program's own source, over a camera that sends Motion-JPEG.
  Tkelvideo Video(&Panel, TestSource + QStringLiteral(" ! jpegenc ! decodebin"));
  Video.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Video.HasFrame(); }, WaitMs));
  EXPECT_FALSE(Video.NoCamera());
  EXPECT_EQ(Video.FrameSize(), QSize(320, 240));
  EXPECT_TRUE(Video.SaveFrame(Path("frame.bmp")));
}

TEST_F(TkelvideoTest, SaveFrameWritesABmpOfTheSourceSize) {
  Tkelvideo Video(&Panel, TestSource);
  Video.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Video.HasFrame(); }, WaitMs));

  ASSERT_TRUE(Video.SaveFrame(Path("frame.bmp")));
  QImageReader Reader(Path("frame.bmp"));
  EXPECT_EQ(Reader.format(), "bmp");
  const QImage Frame = Reader.read();
  EXPECT_EQ(Frame.size(), QSize(320, 240));
  // The test source's first bar is white: a real picture, not an empty one.
  EXPECT_EQ(Frame.pixelColor(2, 2), QColor(Qt::white));

  // Replaces an earlier file rather than failing on it.
  EXPECT_TRUE(Video.SaveFrame(Path("frame.bmp")));
  EXPECT_FALSE(Video.SaveFrame(Path("missing/frame.bmp")));
}

TEST_F(TkelvideoTest, DisconnectDetachesOnceAndTheDestructorAfterItNever) {
  {
    Tkelvideo Video(&Panel, TestSource);
    CountDetaches(Video);
    Video.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video.HasFrame(); }, WaitMs));
    Video.Disconnect();
    EXPECT_EQ(Video.State(), Tkelvideo::TState::Idle);
    EXPECT_FALSE(Video.SaveFrame(Path("frame.bmp")));
    Video.Disconnect();
    EXPECT_EQ(Detaches, 1);
  }
  EXPECT_EQ(Detaches, 1);
  EXPECT_FALSE(QFileInfo::exists(Path("frame.bmp")));
}

TEST_F(TkelvideoTest, DestroyingALiveDriverDetachesExactlyOnce) {
  {
    Tkelvideo Video(&Panel, TestSource);
    CountDetaches(Video);
    Video.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video.HasFrame(); }, WaitMs));
  }
  EXPECT_EQ(Detaches, 1);
}

struct TDeadSource {
  const char *What;
  const char *Source;
};

void PrintTo(const TDeadSource &Dead, std::ostream *Out) {
  *Out << Dead.Source;
}

class TkelvideoDeadSourceTest : public TkelvideoTest,
                                public testing::WithParamInterface<TDeadSource> {};

TEST_P(TkelvideoDeadSourceTest, OpensWithoutPictureAndSavesNothing) {
  Tkelvideo Video(&Panel, QString::fromUtf8(GetParam().Source));
  CountDetaches(Video);
  Video.Open();
  EXPECT_EQ(Video.State(), Tkelvideo::TState::Live);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Video.NoCamera(); }, WaitMs));
  EXPECT_FALSE(Video.HasFrame());
  EXPECT_FALSE(Video.SaveFrame(Path("frame.bmp")));
  EXPECT_FALSE(QFileInfo::exists(Path("frame.bmp")));
  Video.Disconnect();
  EXPECT_EQ(Detaches, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TkelvideoDeadSourceTest,
    testing::Values(TDeadSource{"NoDevice", "v4l2src device=/dev/video-does-not-exist"},
                    TDeadSource{"UnknownElement", "no-such-element"},
                    TDeadSource{"NotVideo", "audiotestsrc is-live=true"}),
    [](const testing::TestParamInfo<TDeadSource> &Info) { return Info.param.What; });

TEST_F(TkelvideoTest, ACameraThatGoesAwayWhileLiveLeavesNoPicture) {
  // A source that stops after a while stands in for an unplugged camera.
  Tkelvideo Video(&Panel, QStringLiteral("videotestsrc is-live=true num-buffers=30 ! "
                                         "video/x-raw,width=320,height=240,framerate=15/1"));
  Video.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Video.HasFrame(); }, WaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Video.NoCamera(); }, WaitMs));
  EXPECT_FALSE(Video.HasFrame());
  EXPECT_FALSE(Video.SaveFrame(Path("frame.bmp")));
  EXPECT_EQ(Video.State(), Tkelvideo::TState::Live);
}

TEST(CameraSourceTest, IsTheFirstCameraUnlessATestSetsAnother) {
  EXPECT_EQ(CameraSource(), "v4l2src device=/dev/video0 ! decodebin");
  SetCameraSourceForTests(QStringLiteral("videotestsrc"));
  EXPECT_EQ(CameraSource(), "videotestsrc");
  SetCameraSourceForTests({});
  EXPECT_EQ(CameraSource(), "v4l2src device=/dev/video0 ! decodebin");
}

} // namespace
} // namespace quadrel
