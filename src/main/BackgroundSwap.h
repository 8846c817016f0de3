// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Puts the photo the window shows on the background colour chosen under 底色, off the GUI
// thread: the face is found in the photo's file, as 自动定位 finds it, and mapped onto the view;
// the backdrop is judged and the matte computed from the view's own pixels, so the crop cut from
// the view carries the new background. Only the newest request's result is handed back; whether
// it still fits the view is the window's question. What goes wrong comes back as the result's
// Error.

#include "AutoFrame.h"
#include "Matte.h"
#include "kelLatestJob.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace quadrel {

struct TBackgroundRequest {
  QString FileName;
  std::uint64_t DrawSerial = 0; // of the view pixels the matte is computed from
  QSize Photo;                  // the photo's size as the view shows it (turned or not)
  QRgb Colour = 0;
  int OutWidth = 0; // the crop's size and rule, which say where the ID crop lies
  int OutHeight = 0;
  TPlacementRule Rule = TPlacementRule::Head;
  bool AsShown = false;
  bool operator==(const TBackgroundRequest &) const = default;
};

struct TBackgroundResult {
  TMatteOutcome Outcome = TMatteOutcome::NoFace;
  QImage Composite; // Replaced only
  QString Error;    // the photo could not be read
};

class TBackgroundSwap {
public:
  using TDone = std::function<void(const TBackgroundRequest &, const TBackgroundResult &)>;

  // Context receives Done on its thread and must outlive this.
  TBackgroundSwap(QObject *Context, std::shared_ptr<TFaceModels> Models, TDone Done);

  // Supersedes any request still running; View is the view's bitmap now.
  void Request(const TBackgroundRequest &Request, const QImage &View);
  // Forgets the pending request, so its result is dropped.
  void Cancel() { FJob.Cancel(); }
  // The request whose result is awaited, if any.
  const std::optional<TBackgroundRequest> &Pending() const { return FJob.Pending(); }

private:
  struct TWorker {
    std::shared_ptr<TFaceModels> Models;
    std::unique_ptr<TAutoFramer> Framer;
  };

  TDone FDone;
  std::shared_ptr<TWorker> FWorker;
  // Declared last: it goes first and waits for the running job, which uses FWorker.
  TLatestJob<TBackgroundRequest, TBackgroundResult> FJob;
};

// The matte of View for Request, as the worker computes it; Framer finds the face. Throws.
TBackgroundResult SwapBackground(TAutoFramer &Framer, const TBackgroundRequest &Request,
                                 const QImage &View);

} // namespace quadrel
