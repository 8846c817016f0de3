// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothMachine.h"

#include <QLineF>

namespace quadrel {

// Decides from judged frames when one photo is due. Observe moves the phase on and, unless the
// booth is off or has just shot, ends in Tick, which alone turns a finished countdown into a shot.
// FSince serves both the hold and the countdown, so both methods must be given times from the same
// clock.
TBoothMachine::TBoothMachine(std::function<QString()> FolderProblem)
    : FFolderProblem(std::move(FolderProblem)) {}

void TBoothMachine::SetEnabled(bool On) {
  FPhase = On ? TBoothPhase::Waiting : TBoothPhase::Off;
  FNotice.clear();
  FGoneSince.reset();
}

void TBoothMachine::StartHolding(const TBoothReading &Reading, qint64 NowMs) {
  FPhase = TBoothPhase::Holding;
  FSince = NowMs;
  FHeldAt = Reading.FaceAt;
}

TBoothStep TBoothMachine::Observe(const TBoothReading &Reading, qint64 NowMs) {
  const bool Good = Reading.Guidance == TGuidance::Hold;
  // A frame 200 pixels wide allows 4 pixels, measured from where the hold began, so slow drift
  // adds up.
  const double Still = BoothStillShare * Reading.Guide.Frame.width();
  const bool Moved = QLineF(FHeldAt, Reading.FaceAt).length() > Still;
  switch (FPhase) {
  case TBoothPhase::Off:
    return {};
  case TBoothPhase::Taken:
    if (Reading.Guidance != TGuidance::NoFace) {
      FGoneSince.reset();
    } else if (!FGoneSince) {
      FGoneSince = NowMs;
    } else if (NowMs - *FGoneSince >= BoothGoneMs) {
      FPhase = TBoothPhase::Waiting;
      FGoneSince.reset();
    }
    return {};
  case TBoothPhase::Waiting:
    if (Good) {
      StartHolding(Reading, NowMs);
    }
    break;
  case TBoothPhase::Holding:
  case TBoothPhase::Blocked:
    if (!Good) {
      FPhase = TBoothPhase::Waiting;
      FNotice.clear();
    } else if (Moved) {
      StartHolding(Reading, NowMs);
      FNotice.clear();
    } else if (NowMs - FSince >= BoothHoldMs) {
      FNotice = FFolderProblem ? FFolderProblem() : QString();
      if (FNotice.isEmpty()) {
        FPhase = TBoothPhase::Counting;
        FSince = NowMs;
      } else {
        FPhase = TBoothPhase::Blocked;
      }
    }
    break;
  case TBoothPhase::Counting:
    if (!Good) {
      FPhase = TBoothPhase::Waiting;
    }
    break;
  }
  return Tick(NowMs);
}

TBoothStep TBoothMachine::Tick(qint64 NowMs) {
  if (FPhase != TBoothPhase::Counting) {
    return {};
  }
  const qint64 Elapsed = NowMs - FSince;
  if (Elapsed >= BoothCountdownMs) {
    FPhase = TBoothPhase::Taken;
    FGoneSince.reset();
    return {true, 0};
  }
  // 0 to 999 ms shows 3, 1000 to 1999 shows 2, 2000 to 2999 shows 1.
  return {false, int(3 - Elapsed / 1000)};
}

void TBoothMachine::ShotFailed() {
  if (FPhase == TBoothPhase::Taken) {
    FPhase = TBoothPhase::Waiting;
  }
}

} // namespace quadrel
