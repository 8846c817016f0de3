// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelBandWorkers.h"

#include <algorithm>
#include <cstring>

namespace quadrel {

namespace {

// Input rows per band: a few buffers of them stay in cache and the hand-over costs little.
constexpr std::int64_t BandInputRows = 32;

} // namespace

TBandWorkers::TBandWorkers(const TAreaPlan &Plan, int Helpers, TThreadBudget &Budget)
    : FPlan(Plan), FRowBytes(static_cast<std::size_t>(Plan.InWidth()) *
                             static_cast<std::size_t>(Plan.Layout().Size)),
      FBandRows(std::max<std::int64_t>(1, BandInputRows * Plan.Target().Height / Plan.InHeight())),
      FScratch(FRowBytes), FOwn(Plan), FBandFrom(Plan.Target().RowFrom), FHelpers(Budget) {
  const TRowTarget &Target = Plan.Target();
  int MostRows = 1;
  for (std::int64_t From = Target.RowFrom; From < Target.RowTo; From = BandEnd(From)) {
    MostRows = std::max(MostRows, Plan.LastRow(BandEnd(From) - 1) - Plan.FirstRow(From) + 1);
  }
  // One buffer filling, one waiting and one per helper at work.
  for (int N = 0; N < Helpers + 2; ++N) {
    FBuffers.emplace_back(FRowBytes * static_cast<std::size_t>(MostRows));
    FFreeBuffers.push_back(N);
  }
  for (int N = 0; N < Helpers; ++N) {
    FResamplers.push_back(std::make_unique<TAreaResampler>(Plan));
  }
  try {
    for (const std::unique_ptr<TAreaResampler> &Resampler : FResamplers) {
      FHelpers.Post([this, Helper = Resampler.get()] { Run(Helper); });
    }
  } catch (...) {
    Finish();
    throw;
  }
}

TBandWorkers::~TBandWorkers() {
  Finish();
}

std::int64_t TBandWorkers::BandEnd(std::int64_t RowFrom) const {
  return std::min(RowFrom + FBandRows, FPlan.Target().RowTo);
}

uchar *TBandWorkers::Slot(int J) {
  if (FBandFrom >= FPlan.Target().RowTo || J < FPlan.FirstRow(FBandFrom)) {
    return FScratch.data();
  }
  if (FBuffer < 0) {
    FBuffer = TakeBuffer();
  }
  return FBuffers[static_cast<std::size_t>(FBuffer)].data() +
         static_cast<std::size_t>(J - FPlan.FirstRow(FBandFrom)) * FRowBytes;
}

bool TBandWorkers::Filled(int J) {
  FRowsRead = J + 1;
  const std::int64_t RowTo = FPlan.Target().RowTo;
  if (FBandFrom >= RowTo) {
    return false;
  }
  const std::int64_t End = BandEnd(FBandFrom);
  if (J < FPlan.LastRow(End - 1)) {
    return true;
  }
  const int Given = FBuffer;
  const int GivenFirst = FPlan.FirstRow(FBandFrom);
  Hand(FBandFrom, End);
  FBandFrom = End;
  if (FBandFrom >= RowTo) {
    return false;
  }
  // Neighbouring bands may share their boundary row.
  if (FPlan.FirstRow(FBandFrom) <= J) {
    FBuffer = TakeBuffer();
    std::memmove(FBuffers[static_cast<std::size_t>(FBuffer)].data(),
                 FBuffers[static_cast<std::size_t>(Given)].data() +
                     static_cast<std::size_t>(J - GivenFirst) * FRowBytes,
                 FRowBytes);
  }
  return true;
}

std::int64_t TBandWorkers::RowsCovered() const {
  const TRowTarget &Target = FPlan.Target();
  std::int64_t Row = Target.RowFrom;
  while (Row < Target.RowTo && FPlan.LastRow(Row) < FRowsRead) {
    ++Row;
  }
  return Row;
}

std::int64_t TBandWorkers::Finish() {
  if (!FFinished) {
    FFinished = true;
    // A decode that stopped early still gives the rows it finished.
    const std::int64_t Covered = RowsCovered();
    if (FBuffer >= 0 && Covered > FBandFrom) {
      Hand(FBandFrom, Covered);
    }
    {
      const std::lock_guard Lock(FMutex);
      FClosed = true;
    }
    FWork.notify_all();
    FHelpers.Close();
    // Bands left when no helper came.
    for (const TBand &Band : FQueue) {
      Average(FOwn, Band);
    }
    FQueue.clear();
  }
  return RowsCovered();
}

int TBandWorkers::TakeBuffer() {
  std::unique_lock Lock(FMutex);
  while (FFreeBuffers.empty()) {
    // A helper at work frees a buffer sooner than this thread would average a band.
    if (FQueue.empty() || FStarted > 0) {
      FFree.wait(Lock);
      continue;
    }
    // No helper came yet, the budget's threads being busy elsewhere: this band would hold the
    // decode up anyway.
    const TBand Band = FQueue.front();
    FQueue.pop_front();
    Lock.unlock();
    Average(FOwn, Band);
    Lock.lock();
    FFreeBuffers.push_back(Band.Buffer);
  }
  const int Buffer = FFreeBuffers.back();
  FFreeBuffers.pop_back();
  return Buffer;
}

void TBandWorkers::Hand(std::int64_t RowFrom, std::int64_t RowTo) {
  {
    const std::lock_guard Lock(FMutex);
    FQueue.push_back({RowFrom, RowTo, FPlan.FirstRow(RowFrom), FBuffer});
  }
  FBuffer = -1;
  FWork.notify_one();
}

void TBandWorkers::Run(TAreaResampler *Resampler) {
  {
    const std::lock_guard Lock(FMutex);
    ++FStarted;
  }
  for (;;) {
    TBand Band{};
    {
      std::unique_lock Lock(FMutex);
      FWork.wait(Lock, [this] { return FClosed || !FQueue.empty(); });
      if (FQueue.empty()) {
        return;
      }
      Band = FQueue.front();
      FQueue.pop_front();
    }
    Average(*Resampler, Band);
    {
      const std::lock_guard Lock(FMutex);
      FFreeBuffers.push_back(Band.Buffer);
    }
    FFree.notify_one();
  }
}

void TBandWorkers::Average(TAreaResampler &Resampler, const TBand &Band) const {
  const uchar *Rows = FBuffers[static_cast<std::size_t>(Band.Buffer)].data();
  Resampler.Begin(Band.RowFrom, Band.RowTo);
  for (int J = Band.FirstInput;
       Resampler.AddRow(J, Rows + static_cast<std::size_t>(J - Band.FirstInput) * FRowBytes); ++J) {
  }
}

} // namespace quadrel
