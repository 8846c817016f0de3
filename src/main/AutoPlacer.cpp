// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoPlacer.h"

#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace quadrel {

TAutoPlacer::TAutoPlacer(QObject *Context, TDone Done, QString LandmarkPath)
    : FContext(Context), FDone(std::move(Done)), FWorker(std::make_shared<TWorker>()),
      FJob(
          Context,
          [this](const TPlaceRequest &Request, TFrameResult &&Result) { FDone(Request, Result); },
          [this](const TPlaceRequest &Request, const QString &Error) {
            TFrameResult Failed;
            Failed.Error = Error;
            FDone(Request, Failed);
          }) {
  FWorker->Models = std::make_shared<TFaceModels>(std::move(LandmarkPath));
}

void TAutoPlacer::Preload(const std::function<void(const QString &Notice)> &Loaded) {
  if (FLoader.joinable()) {
    return;
  }
  try {
    FLoader = std::jthread([Models = FWorker->Models, Context = FContext, Loaded] {
      // Linux gives each thread its own nice value: the first photo's drawing goes first.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
      try {
        Models->Load();
      } catch (...) {
        // The first placement tries again and reports it.
        return;
      }
      QMetaObject::invokeMethod(
          Context, [Loaded, Notice = Models->Notice()] { Loaded(Notice); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error &) {
    // The first placement loads them.
  }
}

void TAutoPlacer::Request(const TPlaceRequest &Request) {
  FJob.Request(Request, [Worker = FWorker, Request] {
    if (!Worker->Framer) {
      Worker->Framer = std::make_unique<TAutoFramer>(Worker->Models);
    }
    return Worker->Framer->Place(Request.FileName, Request.OutWidth, Request.OutHeight,
                                 Request.Rule, Request.AsShown);
  });
}

} // namespace quadrel
