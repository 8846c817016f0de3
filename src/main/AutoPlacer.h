// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs automatic framing for the main window off the GUI thread, one placement at a time, and
// hands back only the result of the newest request: a photo the user has left, or a size that
// changed meanwhile, never gets a placement meant for something else.

#include "AutoFrame.h"
#include "kelFileIdentity.h"
#include "kelLatestJob.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

namespace quadrel {

struct TPlaceRequest {
  QString FileName;
  int Index = -1; // in the photo list
  int OutWidth = 0;
  int OutHeight = 0;
  TPlacementRule Rule = TPlacementRule::Head;
  bool AsShown = false;              // turned by its EXIF orientation, as the view shows it
  std::optional<TFileIdentity> File; // the file as it was asked for: a rewrite drops the result
  bool operator==(const TPlaceRequest &) const = default;
};

class TAutoPlacer {
public:
  using TDone = std::function<void(const TPlaceRequest &Request, const TFrameResult &Result)>;

  // Context receives Done on its thread and must outlive the placer.
  TAutoPlacer(QObject *Context, TDone Done,
              QString LandmarkPath = TFaceModels::DefaultLandmarkPath());

  // Loads the face models once, on a thread of its own at low priority, so that the first
  // placement finds them ready; Loaded gets their notice (FaceDetector.h) on Context's thread.
  void Preload(const std::function<void(const QString &Notice)> &Loaded);
  // Supersedes any request still running or queued.
  void Request(const TPlaceRequest &Request);
  // Forgets the pending request, so its result is dropped.
  void Cancel() { FJob.Cancel(); }
  // The face models, loaded once, for others (the batch) to share.
  std::shared_ptr<TFaceModels> Models() const { return FWorker->Models; }

private:
  // Built on the worker the first time, since building it loads the models (a second or two).
  struct TWorker {
    std::shared_ptr<TFaceModels> Models;
    std::unique_ptr<TAutoFramer> Framer;
  };

  QObject *FContext;
  TDone FDone;
  std::shared_ptr<TWorker> FWorker;
  // Joined when the placer goes, so it never calls into a window that is gone.
  std::jthread FLoader;
  // Declared last: it goes first and waits for the running job, which uses FWorker.
  TLatestJob<TPlaceRequest, TFrameResult> FJob;
};

} // namespace quadrel
