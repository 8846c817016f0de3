// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelThreadBudget.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace quadrel {
namespace {

TEST(ThreadBudgetTest, TasksRunAtOnceOnTheBudgetsThreads) {
  TThreadBudget Budget(3);
  std::mutex Lock;
  std::condition_variable AllIn;
  std::set<std::thread::id> Ran;
  TTaskGroup Group(Budget);
  for (int I = 0; I < 3; ++I) {
    // Each waits for the others, so they can only end on three threads at once.
    Group.Post([&] {
      std::unique_lock Guard(Lock);
      Ran.insert(std::this_thread::get_id());
      AllIn.notify_all();
      AllIn.wait(Guard, [&] { return Ran.size() == 3; });
    });
  }
  {
    std::unique_lock Guard(Lock);
    AllIn.wait(Guard, [&] { return Ran.size() == 3; });
  }
  Group.Close();
  EXPECT_EQ(Ran.count(std::this_thread::get_id()), 0U);
}

TEST(ThreadBudgetTest, CloseTakesBackWhatNoThreadStarted) {
  TThreadBudget Budget(1);
  std::promise<void> Release;
  std::promise<void> Started;
  TTaskGroup Busy(Budget);
  Busy.Post([&, Until = Release.get_future().share()] {
    Started.set_value();
    Until.wait();
  });
  Started.get_future().wait();
  std::atomic<bool> Ran = false;
  {
    TTaskGroup Late(Budget);
    Late.Post([&] { Ran = true; });
    // Returns at once although the budget's only thread is held elsewhere.
  }
  Release.set_value();
  Busy.Close();
  EXPECT_FALSE(Ran);

  TThreadBudget None(0);
  TTaskGroup Never(None);
  Never.Post([&] { Ran = true; });
  Never.Close();
  EXPECT_FALSE(Ran);
}

} // namespace
} // namespace quadrel
