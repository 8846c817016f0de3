// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder of photos to ID photos, without the window: each photo is placed by the automatic
// framing, cut by the crop engine and written atomically; photos whose placement is flagged are
// listed for a look instead, unless asked otherwise. Photos go to a pool of worker threads, each
// with its own framer sharing one set of face models, and each worker holds one photo at a time,
// so memory stays the same whatever the folder's size. Used by the window's batch dialog and by
// `Quadrel --batch`.

#include "BatchProgress.h"
#include "BatchReport.h"
#include "BatchSettings.h"
#include "FaceDetector.h"

#include <atomic>
#include <functional>
#include <memory>

namespace quadrel {

class TBatchRun {
public:
  // Called on the workers, one call at a time, when a photo is taken up and when it is done.
  // What it throws is caught: the run goes on without it, and the report says why.
  using TProgressFn = std::function<void(const TBatchProgress &Progress)>;

  // Models: shared with whoever else uses them; empty, the run loads its own.
  explicit TBatchRun(TBatchSettings Settings, std::shared_ptr<TFaceModels> Models = {});

  // Lists the folder, then places, crops and writes its photos until all are done or the run is
  // cancelled, and writes 报告.csv into the output folder. Throws EKelError, before anything is
  // written, when the settings cannot be used, the photo folder cannot be read or the output
  // folder cannot be made.
  TBatchReport Run(const TProgressFn &Progress = {});

  // From any thread, at any time: photos not yet written are left alone; a write under way
  // finishes whole.
  void Cancel() noexcept { FCancelled = true; }
  bool IsCancelled() const noexcept { return FCancelled; }

private:
  TBatchSettings FSettings;
  std::shared_ptr<TFaceModels> FModels;
  std::atomic<bool> FCancelled = false;
};

// The photos of Folder as the window lists them, in the order of their names (numbers in them
// counted as numbers).
QStringList BatchPhotos(const QString &Folder);

} // namespace quadrel
