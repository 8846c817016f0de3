// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundSwap.h"

#include "MatteSetup.h"

#include <new>

namespace quadrel {

TBackgroundSwap::TBackgroundSwap(QObject *Context, std::shared_ptr<TFaceModels> Models, TDone Done)
    : FDone(std::move(Done)), FWorker(std::make_shared<TWorker>()),
      FJob(
          Context,
          [this](const TBackgroundRequest &Request, TBackgroundResult &&Result) {
            FDone(Request, Result);
          },
          [this](const TBackgroundRequest &Request, const QString &Error) {
            TBackgroundResult Failed;
            Failed.Error = Error;
            FDone(Request, Failed);
          }) {
  FWorker->Models = std::move(Models);
}

void TBackgroundSwap::Request(const TBackgroundRequest &Request, const QImage &View) {
  FJob.Request(Request, [Worker = FWorker, Request, View] {
    try {
      if (!Worker->Framer) {
        Worker->Framer = std::make_unique<TAutoFramer>(Worker->Models);
      }
      return SwapBackground(*Worker->Framer, Request, View);
    } catch (const std::bad_alloc &) {
      TBackgroundResult Failed;
      Failed.Error = QStringLiteral("内存不足，不能换底色");
      return Failed;
    }
  });
}

TBackgroundResult SwapBackground(TAutoFramer &Framer, const TBackgroundRequest &Request,
                                 const QImage &View) {
  const TFrameResult Placed = Framer.Place(Request.FileName, Request.OutWidth, Request.OutHeight,
                                           Request.Rule, Request.AsShown);
  const TMatte Matte =
      ReplaceBackground(View.convertToFormat(QImage::Format_RGB32),
                        RequestForView(Placed, Request.Photo, View.size(),
                                       QSize(Request.OutWidth, Request.OutHeight), Request.Colour));
  TBackgroundResult Result;
  Result.Error = Placed.Error;
  Result.Outcome = Matte.Outcome;
  Result.Composite = Matte.Composite;
  return Result;
}

} // namespace quadrel
