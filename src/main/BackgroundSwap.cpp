// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundSwap.h"

#include "MatteSetup.h"

#include <new>

namespace quadrel {

TBackgroundSwap::TBackgroundSwap(QObject *Context, std::shared_ptr<TFaceModels> Models, TDone Done)
    : FContext(Context), FDone(std::move(Done)), FWorker(std::make_shared<TWorker>()) {
  FWorker->Models = std::move(Models);
}

void TBackgroundSwap::Request(const TBackgroundRequest &Request, const QImage &View) {
  const unsigned Generation = ++FGeneration;
  FPending = Request;
  FQueue.Clear();
  std::shared_ptr<TWorker> Worker = FWorker;
  FQueue.Run<TBackgroundResult>(
      [Worker, Request, View] {
        if (!Worker->Framer) {
          Worker->Framer = std::make_unique<TAutoFramer>(Worker->Models);
        }
        return SwapBackground(*Worker->Framer, Request, View);
      },
      FContext,
      [this, Generation, Request](TBackgroundResult Result) {
        if (Generation == FGeneration) {
          FPending.reset();
          FDone(Request, Result);
        }
      });
}

void TBackgroundSwap::Cancel() {
  ++FGeneration;
  FPending.reset();
}

TBackgroundResult SwapBackground(TAutoFramer &Framer, const TBackgroundRequest &Request,
                                 const QImage &View) {
  TBackgroundResult Result;
  try {
    const TFrameResult Placed = Framer.Place(Request.FileName, Request.OutWidth, Request.OutHeight,
                                             Request.Rule, Request.AsShown);
    Result.Error = Placed.Error;
    const TMatte Matte = ReplaceBackground(
        View.convertToFormat(QImage::Format_RGB32),
        RequestForView(Placed, Request.Photo, View.size(),
                       QSize(Request.OutWidth, Request.OutHeight), Request.Colour));
    Result.Outcome = Matte.Outcome;
    Result.Composite = Matte.Composite;
  } catch (const std::bad_alloc &) {
    Result = {};
    Result.Error = QStringLiteral("内存不足，不能换底色");
  }
  return Result;
}

} // namespace quadrel
