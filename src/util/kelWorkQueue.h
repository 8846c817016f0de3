// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way the windows run slow work off the GUI thread: jobs go to a small pool of worker
// threads, and each result comes back as a queued call on the thread that owns Context. Context
// must outlive the queue (make the queue its member): the queue waits for running jobs when it
// goes, and Qt drops calls still queued for an object when it is destroyed. Whether a result
// still fits (the user may have moved on) is the caller's question; the queue only delivers.
// What a job throws comes back to Failed as its message, on Context's thread too.

#include "kelerror.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace quadrel {

class TWorkQueue {
public:
  explicit TWorkQueue(int Threads) { FPool.setMaxThreadCount(Threads); }
  // Waits for the jobs that run; their results are dropped with Context.
  ~TWorkQueue() {
    FPool.clear();
    FPool.waitForDone();
  }
  TWorkQueue(const TWorkQueue &) = delete;
  TWorkQueue &operator=(const TWorkQueue &) = delete;

  template <class R>
  void Run(std::function<R()> Job, QObject *Context, std::function<void(R)> Done,
           std::function<void(const QString &Error)> Failed) {
    FPool.start([Job = std::move(Job), Context, Done = std::move(Done),
                 Failed = std::move(Failed)]() mutable {
      // An exception leaving a pool's thread would end the program.
      try {
        auto Result = std::make_shared<R>(Job());
        QMetaObject::invokeMethod(
            Context, [Done = std::move(Done), Result] { Done(std::move(*Result)); },
            Qt::QueuedConnection);
      } catch (...) {
        QMetaObject::invokeMethod(
            Context, [Failed = std::move(Failed), Error = CurrentErrorMessage()] { Failed(Error); },
            Qt::QueuedConnection);
      }
    });
  }

  // Drops the jobs that have not started.
  void Clear() { FPool.clear(); }

private:
  QThreadPool FPool;
};

} // namespace quadrel
