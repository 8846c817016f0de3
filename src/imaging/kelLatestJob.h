// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way the windows run slow work off the GUI thread (a placement, a matte, a check, a
// preview). A request carries its key: the photo's file and the settings it was asked with. One
// job runs at a time, on a thread of the program's budget; a newer request takes the place of
// one still waiting, and the older one's result is dropped. A result comes back on the owner's
// thread only while its request is the newest and its key still fits what the owner shows; what
// the job throws comes back as a message instead. Going away takes back the request not started,
// waits for the running one and drops its result.

#include "kelThreadBudget.h"
#include "kelerror.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quadrel {

template <class TKey, class TResult> class TLatestJob {
public:
  using TWork = std::function<TResult()>;
  using TDone = std::function<void(const TKey &Key, TResult &&Result)>;
  using TFailed = std::function<void(const TKey &Key, const QString &Error)>;
  // Asked on the owner's thread when a result arrives: false drops it (the file changed since).
  using TCurrent = std::function<bool(const TKey &Key)>;

  // Done and Failed are called on Context's thread, never after this is gone.
  TLatestJob(QObject *Context, TDone Done, TFailed Failed,
             TThreadBudget &Budget = TThreadBudget::Shared())
      : FDone(std::move(Done)), FFailed(std::move(Failed)),
        FOwnBudget(Budget.Threads() > 0 ? nullptr : std::make_unique<TThreadBudget>(1)),
        FTasks(FOwnBudget ? *FOwnBudget : Budget) {
    FReceiver.moveToThread(Context->thread());
  }
  ~TLatestJob() {
    Cancel();
    FTasks.Close();
  }
  TLatestJob(const TLatestJob &) = delete;
  TLatestJob &operator=(const TLatestJob &) = delete;

  void SetCurrent(TCurrent Current) { FCurrent = std::move(Current); }

  // Takes the place of any request still waiting or running. Throws std::bad_alloc.
  void Request(const TKey &Key, TWork Work) {
    const unsigned Generation = ++FGeneration;
    FPending = Key;
    bool Post = false;
    {
      const std::lock_guard Lock(FMutex);
      FNext = TQueued{Key, std::move(Work), Generation};
      Post = !FRunnerPosted;
      FRunnerPosted = true;
    }
    if (Post) {
      try {
        FTasks.Post([this] { RunQueued(); });
      } catch (...) {
        const std::lock_guard Lock(FMutex);
        FRunnerPosted = false;
        FNext.reset();
        FPending.reset();
        throw;
      }
    }
  }

  // Forgets the pending request: its result is dropped, and it does not start if it waits.
  void Cancel() {
    ++FGeneration;
    FPending.reset();
    const std::lock_guard Lock(FMutex);
    FNext.reset();
  }

  // The request whose result is awaited, if any.
  const std::optional<TKey> &Pending() const { return FPending; }

private:
  struct TQueued {
    TKey Key;
    TWork Work;
    unsigned Generation;
  };
  struct TOutcome {
    std::optional<TResult> Result;
    QString Error;
  };

  // On the budget's thread: the newest request, then the one that came meanwhile, and so on.
  void RunQueued() {
    for (;;) {
      std::optional<TQueued> Job;
      {
        const std::lock_guard Lock(FMutex);
        if (!FNext) {
          FRunnerPosted = false;
          return;
        }
        Job.swap(FNext);
      }
      auto Outcome = std::make_shared<TOutcome>();
      try {
        Outcome->Result.emplace(Job->Work());
      } catch (...) {
        Outcome->Result.reset();
        Outcome->Error = CurrentErrorMessage();
      }
      // What the work holds (a photo's pixels) goes here, not on the owner's thread.
      Job->Work = nullptr;
      try {
        QMetaObject::invokeMethod(
            &FReceiver,
            [this, Key = std::move(Job->Key), Generation = Job->Generation, Outcome] {
              Deliver(Key, Generation, std::move(*Outcome));
            },
            Qt::QueuedConnection);
      } catch (...) {
        // Out of memory for the notice: the owner waits for a request that never answers, as it
        // would for one still running; the next request replaces it.
      }
    }
  }

  void Deliver(const TKey &Key, unsigned Generation, TOutcome &&Outcome) {
    if (Generation != FGeneration) {
      return;
    }
    FPending.reset();
    if (FCurrent && !FCurrent(Key)) {
      return;
    }
    if (Outcome.Result) {
      FDone(Key, std::move(*Outcome.Result));
    } else {
      FFailed(Key, Outcome.Error);
    }
  }

  TDone FDone;
  TFailed FFailed;
  TCurrent FCurrent;
  // The owner's thread only.
  unsigned FGeneration = 0;
  std::optional<TKey> FPending;

  std::mutex FMutex;
  std::optional<TQueued> FNext; // guarded by FMutex
  bool FRunnerPosted = false;   // guarded by FMutex

  // Calls queued for it are dropped when it goes, so none reaches this after its destructor.
  QObject FReceiver;
  // A budget of no threads would never run the job: it gets one of its own.
  std::unique_ptr<TThreadBudget> FOwnBudget;
  // Last: it goes first, after waiting for the running job, which uses everything above.
  TTaskGroup FTasks;
};

} // namespace quadrel
