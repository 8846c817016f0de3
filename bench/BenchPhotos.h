// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ResidentMemory.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <benchmark/benchmark.h>
#include <functional>
#include <thread>
#include <vector>

namespace quadrel {

// Photo-like content: gradients, sensor-like noise and hard edges. Flat colour would flatter
// the entropy decoder.
QImage MakePhoto(int Width, int Height);

// Made once per run in a temporary folder: baseline JPEGs at quality 90 of 4000 x 3000 and
// 6000 x 4000 (and 6000 x 3992), and a 640 x 480 BMP.
const QString &BenchPhoto12();
const QString &BenchPhoto24();
// 24 MP too, but a few rows shorter: a neighbour of another view size is never drawn ahead.
const QString &BenchPhoto24Other();
const QString &BenchBmp();
// libjpeg-turbo alone at scale Eighths/8, in colour or grey, rows thrown away: the floor no
// drawing or detection route can beat.
void PlainDecode(const QString &FileName, int Eighths, bool Gray);

// Grace Hopper's portrait enlarged to Height and cut to Width from Left, with sensor-like grain so
// the entropy decoder works as hard as on a camera's photo, written at quality 90.
void WritePortrait(const QString &FileName, int Left, int Width, int Height);

double Median(std::vector<double> Values);

// The highest resident memory while it lives, sampled every few milliseconds.
class TPeakMemory {
public:
  TPeakMemory();
  double Peak() const { return FPeak.load(); }
  // From now on, as if just made.
  void Restart() { FPeak = ResidentMb(); }

private:
  std::atomic<double> FPeak = ResidentMb();
  std::jthread FSampler;
};
// Times Case and Reference in turns, each returning its milliseconds; the iteration's time is the
// case's (for UseManualTime), and counter xReference the median of the pairwise ratios, so that
// the machine's drift between cases does not enter it.
void Paired(benchmark::State &State, const std::function<double()> &Case,
            const std::function<double()> &Reference);

// $XDG_CACHE_HOME/quadrel in the temporary folder, with the face models' flat copy made; the
// variable is set for the windows and processes the benchmarks start.
const QString &BenchCache();

// A path in the same temporary folder.
QString BenchFile(const QString &Name);

} // namespace quadrel
