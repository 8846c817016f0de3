// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchSignals.h"

#include "ChildProcess.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quadrel {
namespace {

// Runs Body in a child of its own, since the signals go to the whole process; the child's exit
// status, or the signal that ended it.
struct TChildEnd {
  bool Exited = false;
  int Code = -1;
  int Signal = 0;
};

TChildEnd InChild(const std::function<int()> &Body) {
  const pid_t Parent = getpid();
  const pid_t Child = fork();
  if (Child == 0) {
    test::DieWithParent(Parent);
    alarm(10); // a child that hangs ends, and the test with it
    _exit(Body());
  }
  TChildEnd End;
  int Status = 0;
  if (Child < 0 || waitpid(Child, &Status, 0) != Child) {
    return End;
  }
  End.Exited = WIFEXITED(Status);
  End.Code = End.Exited ? WEXITSTATUS(Status) : -1;
  End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  return End;
}

bool Blocked(int Signal) {
  sigset_t Now;
  pthread_sigmask(SIG_BLOCK, nullptr, &Now);
  return sigismember(&Now, Signal) == 1;
}

TEST(SignalCancelTest, SignalsCancelOnceAndNeverEndTheProcess) {
  struct TCase {
    const char *Name;
    std::function<int()> Body; // 0 when all went as it should
  };
  const TCase Cases[] = {
      {"signals while it lives cancel the run once",
       [] {
         std::atomic<int> Cancels = 0;
         {
           const TSignalCancel Cancel([&] { ++Cancels; });
           for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
             kill(getpid(), Signal);
             for (int Tick = 0; Cancels == 0 && Tick < 1000; ++Tick) {
               std::this_thread::sleep_for(std::chrono::milliseconds(1));
             }
           }
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         return Cancels == 1 ? 0 : 1;
       }},
      // A Ctrl+C between the run's end and the mask put back, before the summary is printed.
      {"a signal after it stopped is swallowed",
       [] {
         {
           TSignalCancel Cancel([] {});
           Cancel.Stop();
           kill(getpid(), SIGINT);
         }
         return 0;
       }},
      {"the mask is as it was after",
       [] {
         const bool Before = Blocked(SIGINT);
         {
           const TSignalCancel Cancel([] {});
         }
         return !Before && !Blocked(SIGINT) ? 0 : 1;
       }},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TChildEnd End = InChild(Case.Body);
    EXPECT_TRUE(End.Exited) << "ended by signal " << End.Signal;
    EXPECT_EQ(End.Code, 0);
  }
}

} // namespace
} // namespace quadrel
