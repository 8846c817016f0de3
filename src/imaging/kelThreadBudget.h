// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one set of helper threads for work that keeps the cores busy: started once, one
// fewer than the cores (the thread that hands work out works too), and shared by the band
// averaging of every draw and the batch's photos, so that neither starts threads of its own.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quadrel {

class TTaskGroup;

class TThreadBudget {
public:
  // The process's budget, made on first use. With 0 threads no task ever starts.
  static TThreadBudget &Shared();

  explicit TThreadBudget(int Threads);
  // Waits for the tasks that run; the groups have taken back the others.
  ~TThreadBudget();
  TThreadBudget(const TThreadBudget &) = delete;
  TThreadBudget &operator=(const TThreadBudget &) = delete;

  int Threads() const { return static_cast<int>(FThreads.size()); }

private:
  friend class TTaskGroup;
  struct TTask {
    TTaskGroup *Group;
    std::function<void()> Run;
  };

  void Work();

  std::mutex FMutex;
  std::condition_variable FWork;
  std::condition_variable FDone;
  std::deque<TTask> FQueue;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};

// Tasks handed to a budget together and ended together. Tasks start in the order given, when a
// thread comes free; the owner must not count on any of them starting. Tasks must not throw.
class TTaskGroup {
public:
  explicit TTaskGroup(TThreadBudget &Budget = TThreadBudget::Shared()) : FBudget(Budget) {}
  ~TTaskGroup() { Close(); }
  TTaskGroup(const TTaskGroup &) = delete;
  TTaskGroup &operator=(const TTaskGroup &) = delete;

  // Throws std::bad_alloc.
  void Post(std::function<void()> Task);
  // Takes back the tasks not started and waits for the others to end.
  void Close();

private:
  friend class TThreadBudget;
  TThreadBudget &FBudget;
  int FRunning = 0; // guarded by the budget's mutex
};

} // namespace quadrel
