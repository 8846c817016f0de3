// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPhotos.h"
#include "kelGDI.h"
#include "kelViewCache.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace quadrel;

// The view of the 6000 x 4000 photo at a zoom, rounded as the window rounds it.
QSize ViewAt(int Zoom) {
  return {static_cast<int>(std::nearbyint(6000.0 * Zoom / 100)),
          static_cast<int>(std::nearbyint(4000.0 * Zoom / 100))};
}

// The photo was written moments ago; the cache keeps a view only once the clock has moved on.
bool Settle(const QString &Photo) {
  struct stat Info {};
  if (::stat(QFile::encodeName(Photo).constData(), &Info) != 0) {
    return false;
  }
  for (int Tries = 0; Tries < 1000; ++Tries) {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &Now);
    if (Now.tv_sec > Info.st_ctim.tv_sec ||
        (Now.tv_sec == Info.st_ctim.tv_sec && Now.tv_nsec > Info.st_ctim.tv_nsec)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The reference: the window's draw of the view today, into a bitmap it already has.
void BM_ViewUncached(benchmark::State &State) {
  const QSize Size = ViewAt(static_cast<int>(State.range(0)));
  QImage View(Size, QImage::Format_RGB32);
  for (auto _ : State) {
    View.fill(Qt::white);
    benchmark::DoNotOptimize(
        DrawImageFileChecked(BenchPhoto24(), View, {0, 0}, {Size.width(), 0}, {0, Size.height()}));
  }
}
BENCHMARK(BM_ViewUncached)
    ->Arg(25)
    ->Arg(100)
    ->ArgName("zoom")
    ->Iterations(10)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A switch to a neighbour drawn ahead: the signature check and the hand-over of the buffer.
void BM_ViewCacheTake(benchmark::State &State) {
  const QSize Size = ViewAt(static_cast<int>(State.range(0)));
  const QString &Photo = BenchPhoto24();
  if (!Settle(Photo)) {
    State.SkipWithError("the photo's change time is ahead of the clock");
    return;
  }
  TViewCache Cache(TViewCacheLimits{.SettleMs = 0});
  const TViewDescription Shown{
      Photo, static_cast<int>(State.range(0)), Size.width(), Size.height(), 0, {}};
  std::optional<TCachedView> View;
  for (auto _ : State) {
    State.PauseTiming();
    if (View) {
      Cache.Recycle(std::move(View->Bitmap));
    }
    Cache.Prefetch({Shown}, Size.width(), Size.height());
    for (int Waited = 0; !Cache.IsReady(Shown); ++Waited) {
      if (Waited == 10000) {
        State.SkipWithError("the view was never ready");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    State.ResumeTiming();
    View = Cache.Take(Shown);
    benchmark::DoNotOptimize(View);
  }
  if (!View || View->Outcome != TDrawOutcome::Complete) {
    State.SkipWithError("no complete view taken");
  }
}
BENCHMARK(BM_ViewCacheTake)
    ->Arg(25)
    ->Arg(100)
    ->ArgName("zoom")
    ->Iterations(10)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
