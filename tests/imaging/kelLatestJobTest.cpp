// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelLatestJob.h"

#include "kelerror.h"

#include <QObject>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <new>
#include <thread>
#include <vector>

namespace quadrel {
namespace {

// Drives a job runner in which the newest request wins, using gates and promises to hold the
// worker at known points, so that the order of requesting, cancelling and destroying is set by the
// test. Work runs under a thread budget, and its result or error message comes back to callbacks
// that record it in Seen. Delivery goes through the event loop, so a test has to spin it before it
// looks. The constant bounds those waits in milliseconds; a wait ends as soon as its condition
// holds.
constexpr int WaitMs = 10000;

// A door the job waits at until the test opens it.
class TGate {
public:
  void Wait() const { FOpen.wait(); }
  // May be called once per gate: a second set_value on the same promise throws.
  void Open() { FOpener.set_value(); }

private:
  std::promise<void> FOpener;
  // Initialised from FOpener, so it must stay declared after it.
  std::shared_future<void> FOpen = FOpener.get_future().share();
};

// What reached the owner, in order.
struct TSeen {
  std::vector<int> Done;
  std::vector<QString> Failed;
};

class LatestJobTest : public testing::Test {
protected:
  using TJob = TLatestJob<QString, int>;

  // The budget is handed over by reference and has to outlive the job. The tests declare it first,
  // so it is destroyed last. The callbacks use the fixture, which outlives the test body.
  std::unique_ptr<TJob> MakeJob(TThreadBudget &Budget) {
    return std::make_unique<TJob>(
        &Owner, [this](const QString &, int &&Result) { Seen.Done.push_back(Result); },
        [this](const QString &, const QString &Error) { Seen.Failed.push_back(Error); }, Budget);
  }
  // Lets queued results arrive for a while, for the checks that nothing more comes.
  static void Settle() { QTest::qWait(50); }

  QObject Owner;
  TSeen Seen;
};

TEST_F(LatestJobTest, NewestRequestWinsAndTheOnesItReplacedNeverRun) {
  // Four threads leave room for requests to overlap, so the check that one runs at a time does not
  // pass merely for want of threads.
  TThreadBudget Budget(4);
  auto Job = MakeJob(Budget);
  TGate Gate;
  std::promise<void> FirstStarted;
  std::atomic<int> Running = 0;
  std::atomic<int> MostAtOnce = 0;
  std::atomic<int> SecondRan = 0;
  auto Counted = [&](int Result) {
    MostAtOnce = std::max(MostAtOnce.load(), ++Running);
    --Running;
    return Result;
  };
  Job->Request(QStringLiteral("a.jpg"), [&] {
    FirstStarted.set_value();
    Gate.Wait();
    return Counted(1);
  });
  // Without this wait the second request could replace the first before it started, and the case
  // of overtaking a running job would go untested.
  FirstStarted.get_future().wait();
  Job->Request(QStringLiteral("b.jpg"), [&] {
    ++SecondRan;
    return Counted(2);
  });
  Job->Request(QStringLiteral("c.jpg"), [&] { return Counted(3); });
  // The first request is still held at the gate, yet the newest key is already the one reported.
  EXPECT_EQ(Job->Pending(), QStringLiteral("c.jpg"));
  Gate.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Seen.Done.empty(); }, WaitMs));
  Settle();
  // The first request ran to its end and returned 1, but it had been overtaken by then, so its
  // result is dropped.
  EXPECT_EQ(Seen.Done, std::vector<int>{3});
  EXPECT_EQ(SecondRan, 0);
  EXPECT_EQ(MostAtOnce, 1) << "two requests ran at once";
  EXPECT_FALSE(Job->Pending());
}

TEST_F(LatestJobTest, ResultsTheOwnerNoLongerWantsAreDropped) {
  TThreadBudget Budget(1);
  struct TCase {
    const char *Name;
    std::function<void(TJob &)> Meanwhile; // after the request, before its result arrives
    bool Current;                          // what the owner says of the key on arrival
  };
  const TCase Cases[] = {
      {"the file changed since", [](TJob &) {}, false},
      {"cancelled", [](TJob &Job) { Job.Cancel(); }, true},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Seen = {};
    auto Job = MakeJob(Budget);
    QString Asked;
    Job->SetCurrent([&](const QString &Key) {
      Asked = Key;
      return Case.Current;
    });
    TGate Gate;
    std::promise<void> Started;
    std::atomic<bool> Ran = false;
    Job->Request(QStringLiteral("a.jpg"), [&] {
      Started.set_value();
      Gate.Wait();
      Ran = true;
      return 1;
    });
    Started.get_future().wait();
    Case.Meanwhile(*Job);
    Gate.Open();
    // Ran is set before the work returns, so the result may still be on its way; settling gives it
    // time to show up wrongly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ran.load(); }, WaitMs));
    Settle();
    EXPECT_TRUE(Seen.Done.empty());
    EXPECT_TRUE(Seen.Failed.empty());
    EXPECT_FALSE(Job->Pending());
    // A cancelled request is dropped without asking the owner about its key; otherwise the owner
    // is asked and its answer drops the result.
    EXPECT_EQ(Asked, Case.Current ? QString() : QStringLiteral("a.jpg"));
  }
}

TEST_F(LatestJobTest, WhatTheJobThrowsReachesTheOwnerAsAMessage) {
  TThreadBudget Budget(1);
  struct TCase {
    const char *Name;
    std::function<int()> Work;
    QString Message;
  };
  // The program's own error keeps its text, while the others get a fixed message. The thrown int
  // derives from no exception class, so only a catch-all handler can stop it.
  const TCase Cases[] = {
      {"the program's error", []() -> int { throw EKelError(QStringLiteral("不能打开文件")); },
       QStringLiteral("不能打开文件")},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, QStringLiteral("内存不足")},
      {"anything else", []() -> int { throw 42; }, QStringLiteral("未知错误")},
  };
  auto Job = MakeJob(Budget);
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Seen = {};
    Job->Request(QStringLiteral("a.jpg"), Case.Work);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Seen.Failed.empty(); }, WaitMs));
    EXPECT_EQ(Seen.Failed, std::vector<QString>{Case.Message});
    EXPECT_TRUE(Seen.Done.empty());
  }
  // The worker survives what it caught.
  Seen = {};
  Job->Request(QStringLiteral("b.jpg"), [] { return 7; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Seen.Done.empty(); }, WaitMs));
  EXPECT_EQ(Seen.Done, std::vector<int>{7});
}

TEST_F(LatestJobTest, GoingAwayWaitsForTheRunningJobAndDropsItsResult) {
  TThreadBudget Budget(1);
  auto Job = MakeJob(Budget);
  TGate Gate;
  std::promise<void> Started;
  std::atomic<bool> Finished = false;
  Job->Request(QStringLiteral("a.jpg"), [&] {
    Started.set_value();
    Gate.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Finished = true;
    return 1;
  });
  Started.get_future().wait();
  // The reset below blocks this thread, so another one has to open the gate. After about 50 ms the
  // job goes on and needs 20 ms more, so a reset that did not wait for it would find Finished
  // still false. The jthread joins on leaving the scope, before the gate it uses is destroyed.
  std::jthread Opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Gate.Open();
  });
  Job.reset();
  EXPECT_TRUE(Finished) << "the job outlived its owner";
  Settle();
  EXPECT_TRUE(Seen.Done.empty());
}

TEST_F(LatestJobTest, GoingAwayTakesBackARequestNotStarted) {
  TThreadBudget Budget(1);
  // The budget's one thread is busy elsewhere, so the request waits.
  TGate Gate;
  std::promise<void> Started;
  TTaskGroup Busy(Budget);
  Busy.Post([&] {
    Started.set_value();
    Gate.Wait();
  });
  Started.get_future().wait();
  std::atomic<bool> Ran = false;
  auto Job = MakeJob(Budget);
  Job->Request(QStringLiteral("a.jpg"), [&] {
    Ran = true;
    return 1;
  });
  // The gate is still shut, so the only thread cannot take the request. The reset must withdraw it
  // and return; waiting for it to run would never end, since the gate opens only afterwards.
  Job.reset();
  Gate.Open();
  Busy.Close();
  EXPECT_FALSE(Ran);
}

TEST_F(LatestJobTest, ABudgetWithoutThreadsStillRunsTheJob) {
  // With no thread to lend, the budget must not leave the request waiting forever; the result
  // arrives by the same callback.
  TThreadBudget Budget(0);
  auto Job = MakeJob(Budget);
  Job->Request(QStringLiteral("a.jpg"), [] { return 5; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Seen.Done.empty(); }, WaitMs));
  EXPECT_EQ(Seen.Done, std::vector<int>{5});
}

} // namespace
} // namespace quadrel
