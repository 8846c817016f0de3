#include "AutoPlacer.h"

#include "kelerror.h"

#include <QCoreApplication>

namespace quadrel {

TAutoPlacer::TAutoPlacer(QObject *Context, TDone Done, QString LandmarkPath)
    : FContext(Context), FDone(std::move(Done)), FWorker(std::make_shared<TWorker>()) {
  FWorker->Models = std::make_shared<TFaceModels>(std::move(LandmarkPath));
}

void TAutoPlacer::Request(const TPlaceRequest &Request) {
  const unsigned Generation = ++FGeneration;
  // One worker: a request still waiting is no longer wanted.
  FQueue.Clear();
  std::shared_ptr<TWorker> Worker = FWorker;
  FQueue.Run<TFrameResult>(
      [Worker, Request] {
        // Nothing may escape a worker's job: it would end the program.
        try {
          if (!Worker->Framer) {
            Worker->Framer = std::make_unique<TAutoFramer>(Worker->Models);
          }
          return Worker->Framer->Place(Request.FileName, Request.OutWidth, Request.OutHeight,
                                       Request.Rule, Request.AsShown);
        } catch (...) {
          TFrameResult Failed;
          Failed.Error = CurrentErrorMessage();
          return Failed;
        }
      },
      FContext,
      [this, Generation, Request](TFrameResult Result) {
        if (Generation == FGeneration) {
          FDone(Request, Result);
        }
      });
}

void TAutoPlacer::WaitForIdle() {
  FQueue.WaitForDone();
  QCoreApplication::sendPostedEvents(FContext);
}

} // namespace quadrel
