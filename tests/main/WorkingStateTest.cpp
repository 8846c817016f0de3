// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkingState.h"

#include "MainWindowFixture.h"

#include <QFile>

using namespace quadrel;
using namespace quadrel::test;

namespace {

TEST(WorkingState, StepsGoRoundTheEndsOfTheList) {
  const struct {
    int Count, From, Step, Expected;
  } Cases[] = {
      {3, 0, 1, 1},
      {3, 2, 1, 0},
      {3, 0, -1, 2},
      {3, 1, -1, 0},
      {1, 0, 1, 0},
      {1, 0, -1, 0},
      // A camera photo may be appended while nothing was current.
      {2, -1, 1, 0},
      {2, -1, -1, 1},
      {0, -1, 1, -1},
      {0, -1, -1, -1},
  };
  for (const auto &C : Cases) {
    TWorkingState State;
    QStringList Files;
    for (int I = 0; I < C.Count; ++I) {
      Files << QStringLiteral("/p/%1.jpg").arg(I);
    }
    State.NewList(Files);
    State.SetCurIndex(C.From);
    State.Step(C.Step);
    EXPECT_EQ(State.CurIndex(), C.Expected)
        << C.Count << " photos, from " << C.From << " by " << C.Step;
  }
}

TEST(WorkingState, ANewListOrClosingForgetsThePhotoRead) {
  int Dropped = 0;
  TWorkingState State([&Dropped] { ++Dropped; });
  EXPECT_EQ(State.CurIndex(), -1);
  EXPECT_EQ(State.LoadedIndex(), -2);
  EXPECT_EQ(State.PhotoWidth(), 1);

  QTemporaryDir Dir;
  for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
    QFile(Dir.filePath(Name)).open(QIODevice::WriteOnly);
  }
  State.NewList({Dir.filePath("a.jpg"), Dir.filePath("b.jpg")});
  State.Step(1);
  State.Loaded(320, 240);
  EXPECT_TRUE(State.CurrentLoaded());
  EXPECT_EQ(State.LoadedIndex(), 1);
  EXPECT_EQ(State.IndexOf(Dir.path() + "/./b.jpg"), 1) << "the same file by another name";
  EXPECT_EQ(State.IndexOf(Dir.filePath("c.jpg")), -1);

  State.NewList({"/q/c.jpg"});
  EXPECT_EQ(State.CurIndex(), 0);
  EXPECT_FALSE(State.CurrentLoaded()) << "the list's first photo is read again";
  EXPECT_EQ(Dropped, 0);

  State.Loaded(10, 20);
  State.ViewBehind = true;
  State.ZoomChanged = true;
  State.Closed();
  EXPECT_TRUE(State.IsEmpty());
  EXPECT_FALSE(State.HasCurrent());
  EXPECT_EQ(State.LoadedIndex(), -2);
  EXPECT_FALSE(State.ViewBehind);
  EXPECT_FALSE(State.ZoomChanged);
  EXPECT_EQ(Dropped, 1);
}

TEST_F(MainWindow, ClosingWithADrawPendingLeavesNothingToDraw) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(320, 240));
  WriteJpeg(PhotoPath("b.jpg"), Pattern(240, 320));
  Start(Photos.path());
  TrackBar()->setValue(50); // the view draws this zoom on the next turn of the event loop
  ASSERT_TRUE(Form->ViewBehind());
  Form->close();
  EXPECT_FALSE(Form->ViewBehind());
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
  EXPECT_EQ(TForm_main::CurIndex(), -1);
  EXPECT_EQ(TForm_main::LoadedIndex(), -2);
  QCoreApplication::sendPostedEvents();
  QTest::qWait(50);
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

} // namespace
