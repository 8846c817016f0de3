// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 自动拍照: once the guidance has said "hold" for a second with the face still, a 3-2-1
// countdown runs and one shot is taken; then the booth waits for the face to leave before it
// arms again, so each person is photographed once. Time comes in from the caller, in
// milliseconds of a steady clock, so tests run it on a clock of their own.

#include "BoothGuidance.h"

#include <QString>
#include <functional>
#include <optional>

namespace quadrel {

inline constexpr qint64 BoothHoldMs = 1000;
inline constexpr qint64 BoothCountdownMs = 3000;
// A face away this long has left; a frame or two without one is a missed detection.
inline constexpr qint64 BoothGoneMs = 1000;
// "Still": the face moves no more than this share of the frame's width while it holds.
inline constexpr double BoothStillShare = 0.02;

enum class TBoothPhase {
  Off,      // 自动拍照 not ticked
  Waiting,  // for a good pose
  Holding,  // a good pose, for less than a second
  Blocked,  // a good pose, but the photo could not be filed: Notice says why
  Counting, // 3, 2, 1
  Taken,    // waiting for the person to leave
};

struct TBoothStep {
  bool Shoot = false;
  int Countdown = 0; // 3, 2 or 1 while counting, else 0
};

class TBoothMachine {
public:
  // FolderProblem answers why a photo cannot be filed now, or an empty text when it can; it is
  // asked before a countdown starts, not after.
  explicit TBoothMachine(std::function<QString()> FolderProblem);

  void SetEnabled(bool On);
  TBoothPhase Phase() const { return FPhase; }
  const QString &Notice() const { return FNotice; }

  // Each analysed frame.
  TBoothStep Observe(const TBoothReading &Reading, qint64 NowMs);
  // Between frames, so the countdown keeps time when frames are slow.
  TBoothStep Tick(qint64 NowMs);
  // The shot could not be filed: the booth waits for a good pose again.
  void ShotFailed();

private:
  void StartHolding(const TBoothReading &Reading, qint64 NowMs);

  std::function<QString()> FFolderProblem;
  TBoothPhase FPhase = TBoothPhase::Off;
  QString FNotice;
  qint64 FSince = 0; // when the phase began
  QPointF FHeldAt;
  std::optional<qint64> FGoneSince;
};

} // namespace quadrel
