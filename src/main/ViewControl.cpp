// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewControl.h"

#include "MainFields.h"
#include "NeighbourViews.h"
#include "PhotoView.h"
#include "WorkingState.h"
#include "kelOrientation.h"
#include "kelViewCache.h"
#include "kelViewSize.h"
#include "kelerror.h"
#include "kelwindows.h"

#include <QScopeGuard>
#include <utility>

namespace quadrel {
namespace {

// A header may claim 65500 x 65500 pixels in 161 bytes; a view that size would take gigabytes.
constexpr long long MaxViewPixels = 100'000'000;

} // namespace

TViewControl::TViewControl(const TMainFields &Fields, TPhotoView &Image, TWorkingState &State,
                           TViewCache &Cache)
    : FFields(Fields), FImage(Image), FState(State), FCache(Cache) {
  // From a worker's thread: the view may be waiting for the photo it drew.
  FCache.SetFinishedNotice([this] {
    QMetaObject::invokeMethod(
        &FQueued, [this] { RunHandler([this] { CatchUpView(); }); }, Qt::QueuedConnection);
  });
}

TViewControl::~TViewControl() {
  // Waits for a notice a worker is running; those it queued go with FQueued.
  FCache.SetFinishedNotice(nullptr);
}

void TViewControl::ShowPhoto(int Index) {
  TSelectFrame F{};
  FState.Selector().GetFrame(F);
  ShowPhotoFrame(Index, F, true);
}

void TViewControl::ShowPhotoFrame(int Index, TSelectFrame Frame, bool WithFrame) {
  FState.ViewBehind = false;
  if (Index < 0) {
    return;
  }
  DrawPlannedView(PlanView(Index), Frame, WithFrame);
}

TViewDescription TViewControl::PlanView(int Index) {
  if (Index >= FState.FileList().size()) {
    throw ListIndexOutOfBounds(Index);
  }
  const QString &FileName = FState.FileList()[Index];
  int W = FState.PhotoWidth();
  int H = FState.PhotoHeight();
  if (!FState.CurrentLoaded()) {
    // Notices are about the photo shown, so a new photo starts without one.
    Q_EMIT Status(QString());
    auto BlankOnFailure = qScopeGuard([this] { FImage.Blank(); });
    const TPhotoHeader Header = ReadPhotoHeader(FileName);
    BlankOnFailure.dismiss();
    const QSize Shown = Header.Shown(FFields.AsShown());
    W = Shown.width();
    H = Shown.height();
    FOrientation = Header.Turn(true);
    if (FOrientation != 0 && FFields.AsShown()) {
      Q_EMIT Status(QStringLiteral("已按拍摄方向显示（%1）").arg(TurnDescription(FOrientation)));
    } else if (FOrientation != 0) {
      Q_EMIT Status(QStringLiteral("这张照片按拍摄方向要%1才是正的，现在按存储的样子显示；"
                                   "勾选“按拍摄方向显示”可转正")
                        .arg(TurnDescription(FOrientation)));
    }
    FState.Loaded(W, H);
  }
  const int VW = ZoomedSide(W, FFields.Zoom());
  const int VH = ZoomedSide(H, FFields.Zoom());
  const bool TooLong = VW > MaxSide || VH > MaxSide;
  if (TooLong || static_cast<long long>(VW) * VH > MaxViewPixels) {
    // The view keeps the pixels it shows, so it no longer previews this zoom either.
    FImage.EndPreview();
    throw EKelError(TooLong ? QStringLiteral("照片放大后超过 %1 像素，请减小缩放比例").arg(MaxSide)
                            : QStringLiteral("照片放大后超过 1 亿像素，请减小缩放比例"));
  }
  return {FileName, FFields.Zoom(), VW, VH, FFields.AsShown() ? FOrientation : 0, {}};
}

TViewDescription TViewControl::ShownView() const {
  const QSize View = ZoomedView();
  return {FState.FileList()[FState.CurIndex()],
          FFields.Zoom(),
          View.width(),
          View.height(),
          FFields.AsShown() ? FOrientation : 0,
          {}};
}

void TViewControl::DrawPlannedView(const TViewDescription &Plan, TSelectFrame Frame,
                                   bool WithFrame) {
  const QString &FileName = Plan.FileName;
  const int VW = Plan.Width;
  const int VH = Plan.Height;
  TPhotoView *Image1 = &FImage;
  // A neighbour drawn ahead is shown as it is; otherwise the view draws it now.
  std::optional<TCachedView> Ready;
  if (VW > 0 && VH > 0 && !Image1->Holds(Plan)) {
    Ready = FCache.Take(Plan);
  }
  TDrawOutcome Outcome = TDrawOutcome::Nothing;
  if (Ready) {
    Outcome = Ready->Outcome;
    FCache.Recycle(Image1->ShowView(Plan, std::move(Ready->Bitmap), Outcome));
  } else {
    Image1->SetViewSize(VW, VH);
    if (Image1->Bitmap().isNull() && VW > 0 && VH > 0) {
      throw EKelError(QStringLiteral("内存不足，不能显示 %1 × %2 的照片").arg(VW).arg(VH));
    }
    Outcome = Image1->DrawPhoto(Plan);
  }
  // A 0 x 0 view (zoom 0, an empty file) has nothing to draw.
  if (Outcome == TDrawOutcome::Nothing && !Image1->Bitmap().isNull()) {
    throw CannotOpenFile(FileName);
  }
  if (Outcome == TDrawOutcome::Partial) {
    Q_EMIT Status(QStringLiteral("照片已损坏，只显示了能读出的部分：%1").arg(FileName));
  }
  Image1->ShowFrame(WithFrame ? std::optional<TSelectFrame>(Frame) : std::nullopt);
  if (Outcome == TDrawOutcome::Complete) {
    Q_EMIT Drawn(Plan);
  }
}

void TViewControl::StepTo(int Step) {
  FStep = Step;
  FState.Step(Step);
  // The photo's header and the working state follow every step at once. A view that is not
  // drawn ahead is drawn on the next turn of the event loop, so a held key never queues one
  // decode per step: the steps that came meanwhile are taken first and the last one is drawn.
  // A photo that fails here was reported and leaves the view as it is, so nothing is pending.
  FState.ViewBehind = false;
  const TViewDescription Plan = PlanView(FState.CurIndex());
  const bool Later = Plan.Width > 0 && Plan.Height > 0 && !FCache.IsReady(Plan);
  if (Later) {
    QueueView();
  } else {
    ShowPhoto(FState.CurIndex());
  }
  // A worker draws the photo that waits, first, so the window is free for the next key.
  PrefetchNeighbours(Later);
}

void TViewControl::TurnChanged() {
  FCache.DropAll();
  FState.Reload();
  ShowPhoto(FState.CurIndex());
  PrefetchNeighbours();
}

void TViewControl::PrefetchNeighbours(bool WithShown) {
  if (!FState.HasCurrent()) {
    return;
  }
  // From the photo's size, since the view may not have caught up with the last step yet.
  const QSize View = ZoomedView();
  const TNeighbourQuery Query{FState.CurIndex(), FStep,        FCache.LookAhead(), FFields.Zoom(),
                              FFields.AsShown(), View.width(), View.height()};
  std::vector<TViewDescription> Files = NeighboursToDraw(FState.FileList(), Query);
  if (WithShown) {
    Files.insert(Files.begin(), ShownView());
  }
  FCache.Prefetch(Files, View.width(), View.height());
}

void TViewControl::ZoomMoved() {
  // Both zoom controls show every position at once, but the view draws only the latest: a drag
  // or a held key would otherwise queue one whole render per position.
  FState.ZoomChanged = true;
  QueueView();
  // Meanwhile the scroll range and the view's size follow the thumb, with the pixels in hand.
  // A zoom the render refuses ends the preview there.
  if (FState.CurrentLoaded() && FState.CurIndex() >= 0) {
    const QSize View = ZoomedView();
    FImage.ShowPreview(View.width(), View.height());
    // A worker draws it, so the window takes the next position meanwhile and a draw for a
    // position the thumb has left stops at its next row.
    const TViewDescription Shown = ShownView();
    if (!FImage.Holds(Shown)) {
      FCache.DrawFirst(Shown);
    }
  }
}

QSize TViewControl::ZoomedView() const {
  return {ZoomedSide(FState.PhotoWidth(), FFields.Zoom()),
          ZoomedSide(FState.PhotoHeight(), FFields.Zoom())};
}

void TViewControl::QueueView() {
  // Whatever needs the view's pixels (a save, the mouse, a placement) renders it itself first.
  if (!FState.ViewBehind) {
    FState.ViewBehind = true;
    QMetaObject::invokeMethod(
        &FQueued, [this] { RunHandler([this] { CatchUpView(); }); }, Qt::QueuedConnection);
  }
}

void TViewControl::CatchUpView() {
  if (FState.ViewBehind) {
    if (FState.CurrentLoaded() && FCache.DrawingForTake(ShownView())) {
      return; // the worker's finished notice comes back here
    }
    ShowPhoto(FState.CurIndex());
  }
  // A step has asked for its neighbours already; asking again would look like another step.
  if (std::exchange(FState.ZoomChanged, false)) {
    const QSize View = ZoomedView();
    FCache.DropOtherSizes(View.width(), View.height());
    PrefetchNeighbours();
  }
}

} // namespace quadrel
