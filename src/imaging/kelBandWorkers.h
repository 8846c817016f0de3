// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelAreaResample.h"
#include "kelThreadBudget.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace quadrel {

// Area-averages bands of destination rows on helper threads while the caller decodes, so that a
// shrunk view costs little more than its decode. The caller hands over the input rows in order;
// every band gets the pixels one resampler over all rows would give. The helpers come from the
// budget's threads when they are free; bands no helper takes in time the caller averages itself.
class TBandWorkers {
public:
  // Throws std::bad_alloc.
  TBandWorkers(const TAreaPlan &Plan, int Helpers, TThreadBudget &Budget = TThreadBudget::Shared());
  ~TBandWorkers();

  // Where input row J goes; rows come in order from 0. May wait for a helper to free a buffer.
  uchar *Slot(int J);
  // Row J is in its slot. False once no later row is needed.
  bool Filled(int J);
  // Writes the bands the rows so far allow and waits for the helpers. The first destination row
  // not written, from the top of the visible ones.
  std::int64_t Finish();

private:
  struct TBand {
    std::int64_t RowFrom;
    std::int64_t RowTo;
    int FirstInput;
    int Buffer;
  };

  void Run(TAreaResampler *Resampler);
  void Average(TAreaResampler &Resampler, const TBand &Band) const;
  int TakeBuffer();
  void Hand(std::int64_t RowFrom, std::int64_t RowTo);
  std::int64_t BandEnd(std::int64_t RowFrom) const;
  std::int64_t RowsCovered() const;

  const TAreaPlan &FPlan;
  std::size_t FRowBytes;
  std::int64_t FBandRows;
  std::vector<std::vector<uchar>> FBuffers;
  std::vector<uchar> FScratch;
  std::vector<std::unique_ptr<TAreaResampler>> FResamplers;
  TAreaResampler FOwn; // the caller's, for the bands it averages itself

  std::mutex FMutex;
  std::condition_variable FWork;
  std::condition_variable FFree;
  std::deque<TBand> FQueue;
  std::vector<int> FFreeBuffers;
  int FStarted = 0; // helpers that came; they serve the queue until it is closed
  bool FClosed = false;

  // The caller's side: the band being filled and how many rows came.
  std::int64_t FBandFrom;
  int FBuffer = -1;
  int FRowsRead = 0;
  bool FFinished = false;

  // Last, so that its helpers end before anything they use goes.
  TTaskGroup FHelpers;
};

} // namespace quadrel
