// SPDX-License-Identifier: GPL-3.0-or-later
// Renders of the view at zooms between libjpeg-turbo's fast DCT scales, a progressive photo, a
// cold file and a fresh buffer, each timed in pairs with its reference (A B A B ...), so that
// the machine's drift between cases does not enter the ratio: the ratio is the median of the
// pairwise ones.
#include "BenchPhotos.h"
#include "kelGDI.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using namespace quadrel;

QSize ViewAt(int Zoom) {
  return {static_cast<int>(std::nearbyint(6000.0 * Zoom / 100)),
          static_cast<int>(std::nearbyint(4000.0 * Zoom / 100))};
}

// One render as the view does it: white, then the scaled drawing.
double RenderMs(const QString &Photo, QImage &View) {
  QElapsedTimer Timer;
  Timer.start();
  View.fill(Qt::white);
  DrawImageFile(Photo, View, {0, 0}, {View.width(), 0}, {0, View.height()});
  benchmark::DoNotOptimize(View.constBits());
  return static_cast<double>(Timer.nsecsElapsed()) / 1e6;
}

// A zoom against the exact zoom of the next larger SIMD scale (25, 50 or 100 %). At 75 % the
// view is the 6/8 scale's own size: that scale's decode alone, nothing averaged.
void BM_ZoomAgainstSimdScale(benchmark::State &State) {
  const int Zoom = static_cast<int>(State.range(0));
  const int Reference = Zoom <= 25 ? 25 : Zoom <= 50 ? 50 : 100;
  const QString &Photo = BenchPhoto24();
  QImage View(ViewAt(Zoom), QImage::Format_RGB32);
  QImage ReferenceView(ViewAt(Reference), QImage::Format_RGB32);
  Paired(
      State, [&] { return RenderMs(Photo, View); }, [&] { return RenderMs(Photo, ReferenceView); });
  State.SetLabel(
      QStringLiteral("24 MP at %1 % against %2 %").arg(Zoom).arg(Reference).toStdString());
}
BENCHMARK(BM_ZoomAgainstSimdScale)
    ->Arg(26)
    ->Arg(37)
    ->Arg(51)
    ->Arg(63)
    ->Arg(75)
    ->Arg(99)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

const QString &ProgressivePhoto() {
  static const QString Path = [] {
    const QString Made = BenchFile(QStringLiteral("24mp-progressive.jpg"));
    QImageWriter Writer(Made, "jpeg");
    Writer.setQuality(90);
    Writer.setProgressiveScanWrite(true);
    Writer.write(MakePhoto(6000, 4000));
    return Made;
  }();
  return Path;
}

// A progressive 24 MP photo against the baseline one, both at 25 %.
void BM_ProgressiveAt25(benchmark::State &State) {
  const QString &Progressive = ProgressivePhoto();
  QImage View(ViewAt(25), QImage::Format_RGB32);
  Paired(
      State, [&] { return RenderMs(Progressive, View); },
      [&] { return RenderMs(BenchPhoto24(), View); });
}
BENCHMARK(BM_ProgressiveAt25)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The photo's pages dropped from the cache before the render (as root or the file's owner), or
// a new view buffer for each render, against a warm file into a reused buffer.
void BM_ColdFileAt25(benchmark::State &State) {
  const QString &Photo = BenchPhoto24();
  QImage View(ViewAt(25), QImage::Format_RGB32);
  Paired(
      State,
      [&] {
        const int Fd = open(QFile::encodeName(Photo).constData(), O_RDONLY);
        fdatasync(Fd);
        posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED);
        close(Fd);
        return RenderMs(Photo, View);
      },
      [&] { return RenderMs(Photo, View); });
}
BENCHMARK(BM_ColdFileAt25)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_FreshBuffer(benchmark::State &State) {
  const QString &Photo = BenchPhoto24();
  const int Zoom = static_cast<int>(State.range(0));
  QImage Reused(ViewAt(Zoom), QImage::Format_RGB32);
  Paired(
      State,
      [&] {
        QElapsedTimer Timer;
        Timer.start();
        QImage Fresh(ViewAt(Zoom), QImage::Format_RGB32);
        const double AllocMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
        return AllocMs + RenderMs(Photo, Fresh);
      },
      [&] { return RenderMs(Photo, Reused); });
}
BENCHMARK(BM_FreshBuffer)
    ->Arg(25)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

} // namespace
