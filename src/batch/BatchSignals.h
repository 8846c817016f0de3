// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ctrl+C on the command line's batch: SIGINT, SIGTERM and SIGHUP cancel the run while this
// lives, and never end the process, so the summary after the run is always printed. The signals
// are taken by a thread of its own with sigwaitinfo, so no handler and no global state is
// needed: the mask is set before the run's threads start, and they inherit it.

#include <csignal>
#include <functional>
#include <thread>

namespace quadrel {

class TSignalCancel {
public:
  // Cancel runs on the watching thread, at the first signal only.
  explicit TSignalCancel(std::function<void()> Cancel);
  // Stop(), then the signal mask as it was before.
  ~TSignalCancel();
  TSignalCancel(const TSignalCancel &) = delete;
  TSignalCancel &operator=(const TSignalCancel &) = delete;

  // No more cancelling: a signal that comes from now on until this goes is swallowed.
  void Stop();

private:
  sigset_t FSignals;
  sigset_t FBefore;
  std::jthread FWatcher;
};

} // namespace quadrel
