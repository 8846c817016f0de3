// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether work on a worker thread spreads over Qt's global pool, beside the program's threads.

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace quadrel::test {

// The most threads of Qt's global pool busy at once while Work runs on a thread of its own.
inline int MostQtPoolThreadsDuring(const std::function<void()> &Work) {
  std::atomic<bool> Done = false;
  int Most = 0;
  std::jthread Worker([&] {
    Work();
    Done = true;
  });
  while (!Done) {
    Most = std::max(Most, QThreadPool::globalInstance()->activeThreadCount());
    std::this_thread::yield();
  }
  return Most;
}

} // namespace quadrel::test
