// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Views of the photos beside the one shown, drawn ahead on worker threads at the current view
// size, so that stepping to a neighbour shows it without a decode on the GUI thread. A view is
// handed out only for its very description, and only while its file is the very file it was
// drawn from.

#include "kelFileIdentity.h"
#include "kelGDI.h"
#include "kelViewDescription.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quadrel {

// Worker threads that keep a view ready for a click every StepMs when a view takes DecodeMs:
// 1.5 x DecodeMs / StepMs, at least one and at most one fewer than the cores.
int ViewWorkerCount(double DecodeMs, double StepMs, int Cores);

// The list positions to draw ahead of Shown, most wanted first: Ahead photos in the direction
// of Step (+1 or -1), then the one behind. The list wraps around as the window's stepping does.
std::vector<int> NeighbourOrder(int Shown, int Count, int Step, int Ahead);

struct TCachedView {
  QImage Bitmap; // Format_RGB32, filled white, then drawn as the view draws it
  TDrawOutcome Outcome = TDrawOutcome::Nothing;
};

struct TViewCacheLimits {
  // Every bitmap held counts: ready views, views being drawn and spare buffers.
  int MaxViews = 6;
  qint64 MaxBytes = 256LL * 1024 * 1024;
  // Fewer workers than the measurements would ask for; 0 leaves it to them.
  int MaxThreads = 0;
  // A file changed less than this ago is drawn but not kept: a rewrite within the file
  // system's timestamp granularity (two seconds on FAT) can leave its size and times alone.
  int SettleMs = 2000;
};

class TViewCache {
public:
  // Draws the view onto the whole of a white bitmap of its size; never throws. Stop is set when
  // the view is no longer wanted, and the drawer may give up then.
  using TViewDrawer = std::function<TDrawOutcome(const TViewDescription &View, QImage &Bitmap,
                                                 const std::atomic<bool> &Stop)>;

  explicit TViewCache(TViewCacheLimits Limits = {});
  TViewCache(TViewCacheLimits Limits, TViewDrawer Draw);
  // Cancels the queued work and waits for the views being drawn.
  ~TViewCache();
  TViewCache(const TViewCache &) = delete;
  TViewCache &operator=(const TViewCache &) = delete;

  // This view if it is ready or being drawn (then it waits for that draw), and only if the file
  // is still the one drawn; the cache gives the view up. Otherwise nothing, and a queued draw of
  // it is cancelled, since the window now draws it itself.
  std::optional<TCachedView> Take(const TViewDescription &View);
  // Draws these views ahead, most wanted first, those of VW x VH only; queued work for views not
  // named is cancelled.
  void Prefetch(const std::vector<TViewDescription> &Views, int VW, int VH);
  // How many photos ahead are worth drawing at the pace the user steps: 1 or 2.
  int LookAhead() const;

  // A zoom change to VW x VH: views of other sizes no longer fit.
  void DropOtherSizes(int VW, int VH);
  // The view the window is about to show at a new zoom: drawn before anything else, and draws
  // of other sizes stop at their next row. Not counted as a step.
  void DrawFirst(const TViewDescription &View);
  // A folder change.
  void DropAll();
  // A save that rewrote the file.
  void DropFile(const QString &FileName);

  // A bitmap the window no longer shows, kept to draw the next view into.
  void Recycle(QImage &&Bitmap);
  // This view is ready to take (the file is not looked at).
  bool IsReady(const TViewDescription &View) const;
  // A worker is drawing this view now and will keep it for Take: the finished notice follows.
  // Otherwise the caller draws it itself, so a draw of it that would not be kept is stopped.
  bool DrawingForTake(const TViewDescription &View);
  // Called on the worker's thread after each draw it finishes, kept or not. Returns once no
  // worker runs the notice set before, so an owner that clears it may go; never from a notice.
  void SetFinishedNotice(std::function<void()> Notice);

private:
  using TKey = TViewDescription;
  struct TEntry {
    TKey Key;
    TFileIdentity Signature;
    TCachedView View;
    unsigned long long LastUse = 0;
  };
  struct TJob {
    TKey Key;
    QImage Bitmap;
    // The file as it was before the draw; empty when it is gone or changed too recently.
    std::optional<TFileIdentity> Signature;
    TDrawOutcome Outcome = TDrawOutcome::Nothing;
    bool Discard = false;
    std::atomic<bool> Stop{false};
    bool Finished = false;
    int Takers = 0;
  };

  // The file's signature, unless it changed too recently to tell a later rewrite from it.
  std::optional<TFileIdentity> SettledSignature(const QString &FileName) const;
  static qint64 BytesOf(int Width, int Height);

  void RunJobs();
  // Runs the finished notice, if there is one, with the lock down for it.
  bool Announce(QMutexLocker<QMutex> &Lock);
  std::shared_ptr<TJob> StartNext();
  bool Reserve(TJob &Job);
  void Draw(TJob &Job);
  void Finish(const std::shared_ptr<TJob> &Job, double Ms);
  void StartRunners();
  void UpdateThreads();

  int RankOf(const TKey &Key) const;
  bool ReadyOrDrawing(const TKey &Key) const;
  qint64 HeldBytes() const;
  int HeldViews() const;
  void KeepSpare(QImage &&Bitmap);
  std::optional<TCachedView> Checked(const TKey &Key, const TFileIdentity &Drawn, TCachedView View);
  template <class TPredicate> void DropWhere(TPredicate Doomed);
  template <class TPredicate> void ReleaseSparesWhere(TPredicate Doomed);
  void KeepOnlySize(int VW, int VH);

  const TViewCacheLimits FLimits;
  const TViewDrawer FDraw;
  std::function<void()> FFinishedNotice;
  mutable QMutex FMutex;
  QWaitCondition FFinished;
  QWaitCondition FAnnounced;
  int FAnnouncing = 0; // workers running the finished notice
  std::vector<TEntry> FEntries;
  std::vector<TKey> FQueue;
  std::vector<std::shared_ptr<TJob>> FRunning;
  std::vector<QImage> FSpares;
  // The last Prefetch list: what is wanted, and at which size.
  std::vector<TViewDescription> FWanted;
  int FWantedWidth = 0;
  int FWantedHeight = 0;
  unsigned long long FTick = 0;
  int FRunners = 0;
  int FThreads = 1;
  std::deque<double> FDecodeMs;
  std::deque<double> FStepMs;
  QElapsedTimer FSinceStep;
  QThreadPool FPool;
};

} // namespace quadrel
