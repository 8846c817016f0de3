// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelViewCache.h"

#include "kelLargeBuffers.h"
#include "kelOrientation.h"

#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

namespace quadrel {
namespace {

constexpr int NotWanted = INT_MAX;
constexpr std::size_t MaxSpares = 2;
// Enough samples to ride over one pause or one odd photo.
constexpr std::size_t Samples = 5;

TDrawOutcome DrawWholeView(const TViewDescription &View, QImage &Bitmap,
                           const std::atomic<bool> &Stop) {
  return DrawTurned(View.FileName, Bitmap, View.Orientation, &Stop);
}

void Note(std::deque<double> &Recent, double Value) {
  Recent.push_back(Value);
  if (Recent.size() > Samples) {
    Recent.pop_front();
  }
}

// White as QImage::fill(Qt::white) makes it in RGB32, the only format the cache draws into, a
// strip at a time: the first touch of a fresh buffer's pages costs a tenth of a draw or more, and
// a view left meanwhile stops here.
bool FillWhite(QImage &Bitmap, const std::atomic<bool> &Stop) {
  constexpr qsizetype StripBytes = 1 << 20;
  const qsizetype Line = Bitmap.bytesPerLine();
  const int Rows = static_cast<int>(std::max<qsizetype>(1, StripBytes / Line));
  uchar *const Bits = Bitmap.bits();
  for (int Y = 0; Y < Bitmap.height(); Y += Rows) {
    if (Stop.load(std::memory_order_relaxed)) {
      return false;
    }
    std::memset(Bits + Y * Line, 0xFF,
                static_cast<std::size_t>(Line) * std::min(Rows, Bitmap.height() - Y));
  }
  return !Stop.load(std::memory_order_relaxed);
}

double Median(const std::deque<double> &Recent) {
  if (Recent.empty()) {
    return 0;
  }
  std::vector<double> Sorted(Recent.begin(), Recent.end());
  std::sort(Sorted.begin(), Sorted.end());
  return Sorted[Sorted.size() / 2];
}

} // namespace

int ViewWorkerCount(double DecodeMs, double StepMs, int Cores) {
  const int Most = std::max(1, Cores - 1);
  if (!(DecodeMs > 0) || !(StepMs > 0)) {
    return 1;
  }
  const double Wanted = std::ceil(1.5 * DecodeMs / StepMs);
  return Wanted >= Most ? Most : std::max(1, static_cast<int>(Wanted));
}

std::vector<int> NeighbourOrder(int Shown, int Count, int Step, int Ahead) {
  std::vector<int> Order;
  if (Count <= 1 || Shown < 0 || Shown >= Count) {
    return Order;
  }
  const long long Direction = Step < 0 ? -1 : 1;
  const auto Add = [&](long long Offset) {
    const int At = static_cast<int>(((Shown + Offset) % Count + Count) % Count);
    if (At != Shown && std::find(Order.begin(), Order.end(), At) == Order.end()) {
      Order.push_back(At);
    }
  };
  for (long long I = 1; I <= std::clamp(Ahead, 1, Count - 1); ++I) {
    Add(I * Direction);
  }
  Add(-Direction);
  return Order;
}

TViewCache::TViewCache(TViewCacheLimits Limits) : TViewCache(Limits, DrawWholeView) {}

TViewCache::TViewCache(TViewCacheLimits Limits, TViewDrawer Draw)
    : FLimits(Limits), FDraw(std::move(Draw)) {
  FPool.setMaxThreadCount(FThreads);
}

TViewCache::~TViewCache() {
  {
    QMutexLocker Lock(&FMutex);
    FQueue.clear();
    FWanted.clear();
    for (const std::shared_ptr<TJob> &Job : FRunning) {
      Job->Discard = true;
      Job->Stop = true;
    }
  }
  FPool.waitForDone();
}

qint64 TViewCache::BytesOf(int Width, int Height) {
  return qint64{Width} * Height * 4;
}

std::optional<TCachedView> TViewCache::Take(const TViewDescription &Key) {
  QMutexLocker Lock(&FMutex);
  const auto Entry =
      std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry &E) { return E.Key == Key; });
  if (Entry != FEntries.end()) {
    TEntry Found = std::move(*Entry);
    FEntries.erase(Entry);
    Lock.unlock();
    return Checked(Key, Found.Signature, std::move(Found.View));
  }
  const auto Running = std::find_if(FRunning.begin(), FRunning.end(), [&](const auto &Job) {
    return Job->Key == Key && !Job->Discard;
  });
  if (Running != FRunning.end()) {
    const std::shared_ptr<TJob> Job = *Running;
    ++Job->Takers;
    while (!Job->Finished) {
      FFinished.wait(&FMutex);
    }
    --Job->Takers;
    if (Job->Discard || !Job->Signature || Job->Bitmap.isNull()) {
      KeepSpare(std::move(Job->Bitmap));
      return std::nullopt;
    }
    TCachedView View{std::move(Job->Bitmap), Job->Outcome};
    Lock.unlock();
    return Checked(Key, *Job->Signature, std::move(View));
  }
  // The window draws it now itself, so the queued draw would be wasted.
  std::erase(FQueue, Key);
  return std::nullopt;
}

std::optional<TCachedView> TViewCache::Checked(const TKey &Key, const TFileIdentity &Drawn,
                                               TCachedView View) {
  if (FileIdentityOf(Key.FileName) == Drawn) {
    return View;
  }
  QMutexLocker Lock(&FMutex);
  KeepSpare(std::move(View.Bitmap));
  return std::nullopt;
}

void TViewCache::Prefetch(const std::vector<TViewDescription> &Views, int VW, int VH) {
  std::vector<TViewDescription> Wanted;
  for (const TViewDescription &View : Views) {
    if (View.Width == VW && View.Height == VH &&
        std::find(Wanted.begin(), Wanted.end(), View) == Wanted.end()) {
      Wanted.push_back(View);
    }
  }
  // Looked at before locking, so that a slow file system does not hold up the workers.
  std::vector<std::optional<TFileIdentity>> Now;
  for (const TViewDescription &View : Wanted) {
    Now.push_back(FileIdentityOf(View.FileName));
  }
  QMutexLocker Lock(&FMutex);
  if (FSinceStep.isValid()) {
    Note(FStepMs, static_cast<double>(FSinceStep.nsecsElapsed()) / 1e6);
  }
  FSinceStep.start();
  UpdateThreads();
  FWanted = Wanted;
  FWantedWidth = VW;
  FWantedHeight = VH;
  FQueue.clear();
  // A draw for a photo the user has left would hold a worker up for the ones wanted now.
  for (const std::shared_ptr<TJob> &Job : FRunning) {
    if (RankOf(Job->Key) == NotWanted && Job->Takers == 0) {
      Job->Discard = true;
      Job->Stop = true;
    }
  }
  if (VW <= 0 || VH <= 0) {
    return;
  }
  // The least wanted is touched first, so that it is also the first to go.
  for (std::size_t I = Wanted.size(); I-- > 0;) {
    const TKey &Key = Wanted[I];
    const auto Entry = std::find_if(FEntries.begin(), FEntries.end(),
                                    [&](const TEntry &E) { return E.Key == Key; });
    if (Entry == FEntries.end()) {
      continue;
    }
    if (Now[I] == Entry->Signature) {
      Entry->LastUse = ++FTick;
    } else {
      QImage Stale = std::move(Entry->View.Bitmap);
      FEntries.erase(Entry);
      KeepSpare(std::move(Stale));
    }
  }
  for (const TKey &Key : Wanted) {
    if (!ReadyOrDrawing(Key)) {
      FQueue.push_back(Key);
    }
  }
  StartRunners();
}

int TViewCache::LookAhead() const {
  QMutexLocker Lock(&FMutex);
  return ViewWorkerCount(Median(FDecodeMs), Median(FStepMs), INT_MAX) > 1 ? 2 : 1;
}

void TViewCache::UpdateThreads() {
  FThreads = ViewWorkerCount(Median(FDecodeMs), Median(FStepMs), QThread::idealThreadCount());
  if (FLimits.MaxThreads > 0) {
    FThreads = std::min(FThreads, FLimits.MaxThreads);
  }
  FPool.setMaxThreadCount(FThreads);
}

void TViewCache::StartRunners() {
  const int Needed = static_cast<int>(std::min<std::size_t>(FQueue.size(), FThreads));
  while (FRunners < Needed) {
    ++FRunners;
    FPool.start([this] { RunJobs(); });
  }
}

void TViewCache::RunJobs() {
  QMutexLocker Lock(&FMutex);
  std::shared_ptr<TJob> Job = StartNext();
  while (Job) {
    Lock.unlock();
    QElapsedTimer Timer;
    Timer.start();
    Draw(*Job);
    const double Ms = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
    Lock.relock();
    Finish(Job, Ms);
    // Before the notice, so that a window waiting for the next view finds it being drawn.
    Job = StartNext();
    // Work queued while the lock was down found this runner still counted and started none.
    if (Announce(Lock) && !Job) {
      Job = StartNext();
    }
  }
  --FRunners;
  // A window waiting for a view still queued learns that this worker will not draw it.
  if (!FQueue.empty()) {
    Announce(Lock);
  }
}

bool TViewCache::Announce(QMutexLocker<QMutex> &Lock) {
  const std::function<void()> Notice = FFinishedNotice;
  if (!Notice) {
    return false;
  }
  ++FAnnouncing;
  Lock.unlock();
  Notice();
  Lock.relock();
  if (--FAnnouncing == 0) {
    FAnnounced.wakeAll();
  }
  return true;
}

std::shared_ptr<TViewCache::TJob> TViewCache::StartNext() {
  // More runners than threads after the pool shrank: this one bows out.
  while (!FQueue.empty() && FRunners <= FThreads) {
    auto Job = std::make_shared<TJob>();
    Job->Key = FQueue.front();
    if (Reserve(*Job)) {
      FQueue.erase(FQueue.begin());
      FRunning.push_back(Job);
      return Job;
    }
    if (!FRunning.empty()) {
      // Their memory comes free as they finish, and their runners try again then.
      return nullptr;
    }
    FQueue.erase(FQueue.begin());
  }
  return nullptr;
}

bool TViewCache::Reserve(TJob &Job) {
  const int Width = Job.Key.Width;
  const int Height = Job.Key.Height;
  const qint64 Need = BytesOf(Width, Height);
  const int Rank = RankOf(Job.Key);
  // Spares and views the list wants less than this one can make room; nothing else may.
  qint64 FreeBytes = 0;
  int FreeViews = 0;
  for (const QImage &Spare : FSpares) {
    FreeBytes += BytesOf(Spare.width(), Spare.height());
    ++FreeViews;
  }
  for (const TEntry &Entry : FEntries) {
    if (RankOf(Entry.Key) > Rank) {
      FreeBytes += BytesOf(Entry.Key.Width, Entry.Key.Height);
      ++FreeViews;
    }
  }
  if (HeldBytes() - FreeBytes + Need > FLimits.MaxBytes ||
      HeldViews() - FreeViews + 1 > FLimits.MaxViews) {
    return false;
  }
  const auto Spare = std::find_if(FSpares.begin(), FSpares.end(), [&](const QImage &S) {
    return S.width() == Width && S.height() == Height;
  });
  if (Spare != FSpares.end()) {
    Job.Bitmap = std::move(*Spare);
    FSpares.erase(Spare);
  }
  while (HeldBytes() + Need > FLimits.MaxBytes || HeldViews() + 1 > FLimits.MaxViews) {
    if (!FSpares.empty()) {
      ReleaseElsewhere(std::move(FSpares.back()));
      FSpares.pop_back();
      continue;
    }
    auto Victim = FEntries.end();
    for (auto Entry = FEntries.begin(); Entry != FEntries.end(); ++Entry) {
      if (RankOf(Entry->Key) > Rank &&
          (Victim == FEntries.end() || Entry->LastUse < Victim->LastUse)) {
        Victim = Entry;
      }
    }
    if (Victim == FEntries.end()) {
      return false;
    }
    QImage Old = std::move(Victim->View.Bitmap);
    FEntries.erase(Victim);
    if (Job.Bitmap.isNull() && Old.width() == Width && Old.height() == Height) {
      Job.Bitmap = std::move(Old);
    } else {
      ReleaseElsewhere(std::move(Old));
    }
  }
  return true;
}

void TViewCache::Draw(TJob &Job) {
  if (Job.Bitmap.isNull()) {
    Job.Bitmap = QImage(Job.Key.Width, Job.Key.Height, QImage::Format_RGB32);
    if (Job.Bitmap.isNull()) {
      return;
    }
  }
  Job.Signature = SettledSignature(Job.Key.FileName);
  if (!FillWhite(Job.Bitmap, Job.Stop)) {
    return;
  }
  Job.Outcome = FDraw(Job.Key, Job.Bitmap, Job.Stop);
}

std::optional<TFileIdentity> TViewCache::SettledSignature(const QString &FileName) const {
  // The kernel stamps a change with the coarse clock, so one after this moment gets a ctime
  // of at least Now. A file's mtime can be set to anything; its ctime cannot.
  timespec Now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &Now);
  const std::optional<TFileIdentity> File = FileIdentityOf(FileName);
  if (File && File->CTimeNs < Nanoseconds(Now) - FLimits.SettleMs * 1'000'000LL) {
    return File;
  }
  return std::nullopt;
}

void TViewCache::Finish(const std::shared_ptr<TJob> &Job, double Ms) {
  std::erase(FRunning, Job);
  Job->Finished = true;
  // A draw stopped part way says nothing about how long a view takes.
  if (!Job->Stop) {
    Note(FDecodeMs, Ms);
  }
  if (Job->Takers == 0) {
    if (!Job->Discard && Job->Signature && !Job->Bitmap.isNull() && RankOf(Job->Key) != NotWanted) {
      std::erase_if(FEntries, [&](const TEntry &E) { return E.Key == Job->Key; });
      FEntries.push_back(
          {Job->Key, *Job->Signature, {std::move(Job->Bitmap), Job->Outcome}, ++FTick});
    } else {
      KeepSpare(std::move(Job->Bitmap));
    }
  }
  FFinished.wakeAll();
}

bool TViewCache::ReadyOrDrawing(const TKey &Key) const {
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [&](const TEntry &E) { return E.Key == Key; }) ||
         std::any_of(FRunning.begin(), FRunning.end(),
                     [&](const auto &Job) { return Job->Key == Key && !Job->Discard; });
}

int TViewCache::RankOf(const TKey &Key) const {
  if (Key.Width != FWantedWidth || Key.Height != FWantedHeight) {
    return NotWanted;
  }
  const auto At = std::find(FWanted.begin(), FWanted.end(), Key);
  return At == FWanted.end() ? NotWanted : static_cast<int>(At - FWanted.begin());
}

qint64 TViewCache::HeldBytes() const {
  qint64 Bytes = 0;
  for (const TEntry &Entry : FEntries) {
    Bytes += BytesOf(Entry.Key.Width, Entry.Key.Height);
  }
  for (const std::shared_ptr<TJob> &Job : FRunning) {
    Bytes += BytesOf(Job->Key.Width, Job->Key.Height);
  }
  for (const QImage &Spare : FSpares) {
    Bytes += BytesOf(Spare.width(), Spare.height());
  }
  return Bytes;
}

int TViewCache::HeldViews() const {
  return static_cast<int>(FEntries.size() + FRunning.size() + FSpares.size());
}

void TViewCache::KeepSpare(QImage &&Bitmap) {
  QImage Spare = std::move(Bitmap);
  // A shared bitmap would be copied at the first pixel written, so it saves nothing.
  if (Spare.isNull() || Spare.format() != QImage::Format_RGB32 || !Spare.isDetached() ||
      Spare.width() != FWantedWidth || Spare.height() != FWantedHeight ||
      FSpares.size() >= MaxSpares ||
      HeldBytes() + BytesOf(Spare.width(), Spare.height()) > FLimits.MaxBytes ||
      HeldViews() + 1 > FLimits.MaxViews) {
    ReleaseElsewhere(std::move(Spare));
    return;
  }
  FSpares.push_back(std::move(Spare));
}

void TViewCache::Recycle(QImage &&Bitmap) {
  QMutexLocker Lock(&FMutex);
  KeepSpare(std::move(Bitmap));
}

bool TViewCache::IsReady(const TViewDescription &Key) const {
  QMutexLocker Lock(&FMutex);
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [&](const TEntry &E) { return E.Key == Key; });
}

bool TViewCache::DrawingForTake(const TViewDescription &Key) {
  // Looked at before locking, so that a slow file system does not hold up the workers. A view of
  // a file changed moments ago is drawn but not kept.
  const bool Keepable = SettledSignature(Key.FileName).has_value();
  QMutexLocker Lock(&FMutex);
  const auto Running = std::find_if(FRunning.begin(), FRunning.end(), [&](const auto &Job) {
    return Job->Key == Key && !Job->Discard;
  });
  if (Running == FRunning.end()) {
    // Next in line while the draws under way are being stopped: a worker takes it up at once,
    // and its notice follows.
    return Keepable && FRunners > 0 && !FQueue.empty() && FQueue.front() == Key &&
           std::all_of(FRunning.begin(), FRunning.end(),
                       [](const auto &Job) { return Job->Discard; });
  }
  if (!Keepable) {
    (*Running)->Discard = true;
    (*Running)->Stop = true;
  }
  return Keepable;
}

void TViewCache::SetFinishedNotice(std::function<void()> Notice) {
  QMutexLocker Lock(&FMutex);
  FFinishedNotice = std::move(Notice);
  // A worker may have taken the old notice just before: the caller may free what it uses.
  while (FAnnouncing > 0) {
    FAnnounced.wait(&FMutex);
  }
}

template <class TPredicate> void TViewCache::DropWhere(TPredicate Doomed) {
  std::erase_if(FEntries, [&](TEntry &E) {
    if (!Doomed(E.Key)) {
      return false;
    }
    ReleaseElsewhere(std::move(E.View.Bitmap));
    return true;
  });
  std::erase_if(FQueue, Doomed);
  for (const std::shared_ptr<TJob> &Job : FRunning) {
    if (Doomed(Job->Key)) {
      Job->Discard = true;
      Job->Stop = true;
    }
  }
}

template <class TPredicate> void TViewCache::ReleaseSparesWhere(TPredicate Doomed) {
  std::erase_if(FSpares, [&](QImage &Spare) {
    if (!Doomed(std::as_const(Spare))) {
      return false;
    }
    ReleaseElsewhere(std::move(Spare));
    return true;
  });
}

void TViewCache::KeepOnlySize(int VW, int VH) {
  DropWhere([&](const TKey &Key) { return Key.Width != VW || Key.Height != VH; });
  FWantedWidth = VW;
  FWantedHeight = VH;
  ReleaseSparesWhere([&](const QImage &S) { return S.width() != VW || S.height() != VH; });
}

void TViewCache::DropOtherSizes(int VW, int VH) {
  QMutexLocker Lock(&FMutex);
  KeepOnlySize(VW, VH);
}

void TViewCache::DrawFirst(const TViewDescription &Key) {
  QMutexLocker Lock(&FMutex);
  KeepOnlySize(Key.Width, Key.Height);
  std::erase(FWanted, Key);
  FWanted.insert(FWanted.begin(), Key);
  std::erase(FQueue, Key);
  if (Key.Width > 0 && Key.Height > 0 && !ReadyOrDrawing(Key)) {
    FQueue.insert(FQueue.begin(), Key);
    StartRunners();
  }
}

void TViewCache::DropAll() {
  QMutexLocker Lock(&FMutex);
  DropWhere([](const TKey &) { return true; });
  ReleaseSparesWhere([](const QImage &) { return true; });
  FWanted.clear();
}

void TViewCache::DropFile(const QString &FileName) {
  QMutexLocker Lock(&FMutex);
  DropWhere([&](const TKey &Key) { return Key.FileName == FileName; });
}

} // namespace quadrel
