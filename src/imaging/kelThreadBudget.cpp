// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelThreadBudget.h"

#include <algorithm>
#include <system_error>

namespace quadrel {

TThreadBudget &TThreadBudget::Shared() {
  // Process-wide like the cores it shares out: every draw and batch asks the same threads.
  static TThreadBudget Budget(static_cast<int>(std::thread::hardware_concurrency()) - 1);
  return Budget;
}

TThreadBudget::TThreadBudget(int Threads) {
  try {
    for (int N = 0; N < Threads; ++N) {
      FThreads.emplace_back(&TThreadBudget::Work, this);
    }
  } catch (const std::system_error &) {
    // Fewer threads only make the callers do more of their own work.
  }
}

TThreadBudget::~TThreadBudget() {
  {
    const std::lock_guard Lock(FMutex);
    FClosing = true;
  }
  FWork.notify_all();
  for (std::thread &Thread : FThreads) {
    Thread.join();
  }
}

void TThreadBudget::Work() {
  std::unique_lock Lock(FMutex);
  for (;;) {
    FWork.wait(Lock, [this] { return FClosing || !FQueue.empty(); });
    if (FQueue.empty()) {
      return;
    }
    TTask Task = std::move(FQueue.front());
    FQueue.pop_front();
    ++Task.Group->FRunning;
    Lock.unlock();
    Task.Run();
    Task.Run = nullptr;
    Lock.lock();
    --Task.Group->FRunning;
    FDone.notify_all();
  }
}

void TTaskGroup::Post(std::function<void()> Task) {
  {
    const std::lock_guard Lock(FBudget.FMutex);
    FBudget.FQueue.push_back({this, std::move(Task)});
  }
  FBudget.FWork.notify_one();
}

void TTaskGroup::Close() {
  std::unique_lock Lock(FBudget.FMutex);
  std::erase_if(FBudget.FQueue,
                [this](const TThreadBudget::TTask &Task) { return Task.Group == this; });
  FBudget.FDone.wait(Lock, [this] { return FRunning == 0; });
}

} // namespace quadrel
