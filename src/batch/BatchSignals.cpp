// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchSignals.h"

#include <atomic>
#include <ctime>
#include <pthread.h>
#include <stop_token>

namespace quadrel {

TSignalCancel::TSignalCancel(std::function<void()> Cancel) {
  sigemptyset(&FSignals);
  sigaddset(&FSignals, SIGINT);
  sigaddset(&FSignals, SIGTERM);
  sigaddset(&FSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &FSignals, &FBefore);
  FWatcher = std::jthread([this, Cancel = std::move(Cancel)](std::stop_token Stop) {
    bool Cancelled = false;
    for (;;) {
      const int Signal = sigwaitinfo(&FSignals, nullptr);
      if (Stop.stop_requested()) {
        return;
      }
      if (Signal > 0 && !Cancelled) {
        Cancelled = true;
        Cancel();
      }
    }
  });
}

void TSignalCancel::Stop() {
  if (!FWatcher.joinable()) {
    return;
  }
  FWatcher.request_stop();
  // Woken now: waiting out a polling tick added up to 0.1 s to every run. A signal that is
  // already pending wakes it as well, and one sent to an ended thread is dropped.
  pthread_kill(FWatcher.native_handle(), SIGHUP);
  FWatcher.join();
}

TSignalCancel::~TSignalCancel() {
  Stop();
  // A signal that came after the watcher ended is still pending: restoring the mask would
  // obey it and end the process, so it is taken here.
  const timespec Now{0, 0};
  while (sigtimedwait(&FSignals, nullptr, &Now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
}

} // namespace quadrel
