// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothMachine.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

TBoothReading Reading(TGuidance Guidance, double X = 600) {
  TBoothReading R;
  R.Guidance = Guidance;
  if (Guidance != TGuidance::NoFace) {
    R.Guide.Shown = true;
    R.Guide.Frame = QRectF(X - 200, 50, 400, 500); // still: within 8 px
  }
  R.FaceAt = QPointF(X, 300);
  return R;
}

// The booth fed frames every 100 ms of its own clock.
class BoothMachineTest : public testing::Test {
protected:
  BoothMachineTest() : Machine([this] { return Problem; }) { Machine.SetEnabled(true); }

  // Feeds Frames frames of Face, answers how many shots they gave and the countdowns shown.
  int Feed(const TBoothReading &Face, int Frames) {
    int Shots = 0;
    for (int I = 0; I < Frames; ++I) {
      Now += 100;
      const TBoothStep Step = Machine.Observe(Face, Now);
      Shots += Step.Shoot ? 1 : 0;
      if (Step.Countdown != 0 && (Shown.empty() || Shown.back() != Step.Countdown)) {
        Shown.push_back(Step.Countdown);
      }
    }
    return Shots;
  }

  QString Problem;
  qint64 Now = 0;
  std::vector<int> Shown;
  TBoothMachine Machine;
};

TEST_F(BoothMachineTest, AHeldPoseIsCountedDownAndShotOncePerPerson) {
  // A second of "hold" arms the countdown; it shows 3, 2, 1 and shoots at three seconds.
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 10), 0);
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Holding);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 1), 0);
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Counting);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 30), 1);
  EXPECT_EQ(Shown, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Taken);
  // The same person staying, and leaving for less than a second, gives no second shot.
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 100), 0);
  EXPECT_EQ(Feed(Reading(TGuidance::NoFace), 5), 0);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 50), 0);
  // Gone for a second: the next person is photographed.
  EXPECT_EQ(Feed(Reading(TGuidance::NoFace), 11), 0);
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Waiting);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 45), 1);
}

TEST_F(BoothMachineTest, TheCountdownKeepsTimeBetweenFrames) {
  Feed(Reading(TGuidance::Hold), 11);
  ASSERT_EQ(Machine.Phase(), TBoothPhase::Counting);
  EXPECT_EQ(Machine.Tick(Now + 1500).Countdown, 2);
  EXPECT_TRUE(Machine.Tick(Now + 3000).Shoot);
  EXPECT_FALSE(Machine.Tick(Now + 3100).Shoot);
}

TEST_F(BoothMachineTest, AMovingFaceOrABadPoseStartsTheWaitAgain) {
  // Moving 20 px a frame: never still for a second.
  for (int I = 0; I < 30; ++I) {
    EXPECT_EQ(Feed(Reading(TGuidance::Hold, 300 + 20 * I), 1), 0);
  }
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Holding);
  // A pose that goes wrong during the countdown stops it.
  Feed(Reading(TGuidance::Hold), 12);
  ASSERT_EQ(Machine.Phase(), TBoothPhase::Counting);
  EXPECT_EQ(Feed(Reading(TGuidance::Closer), 1), 0);
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Waiting);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 25), 0);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 20), 1);
}

TEST_F(BoothMachineTest, AFolderThatCannotTakeThePhotoIsSaidBeforeTheCountdown) {
  Problem = QStringLiteral("照片文件夹不能写入");
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 100), 0);
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Blocked);
  EXPECT_EQ(Machine.Notice(), Problem);
  EXPECT_TRUE(Shown.empty());
  // Put right, the pose still held: the countdown starts.
  Problem.clear();
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 31), 1);
  EXPECT_TRUE(Machine.Notice().isEmpty());
}

TEST_F(BoothMachineTest, OffItShootsNothingAndAFailedShotArmsAgain) {
  Machine.SetEnabled(false);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 100), 0);
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Off);
  Machine.SetEnabled(true);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 41), 1);
  Machine.ShotFailed();
  EXPECT_EQ(Machine.Phase(), TBoothPhase::Waiting);
  EXPECT_EQ(Feed(Reading(TGuidance::Hold), 41), 1);
}

} // namespace
} // namespace quadrel
