// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "BatchRun.h"
#include "BenchPhotos.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace quadrel;
using TClock = std::chrono::steady_clock;

constexpr int Copies = 10;

// Grace Hopper's portrait as a camera's 12 MP (3000 x 4000) or 24 MP (4000 x 6000) photo, in a
// few copies. Made once per run.
QString JobFolder(int Megapixels) {
  const QString Folder = BenchFile(QStringLiteral("job-in-%1").arg(Megapixels));
  if (!QDir(Folder).exists()) {
    QDir().mkpath(Folder);
    const QString First = Folder + QStringLiteral("/photo-1.jpg");
    if (Megapixels == 12) {
      WritePortrait(First, 116, 3000, 4000);
    } else {
      WritePortrait(First, 560, 4000, 6000);
    }
    for (int I = 2; I <= Copies; ++I) {
      QFile::copy(First, Folder + QStringLiteral("/photo-%1.jpg").arg(I));
    }
  }
  return Folder;
}

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

// One job of the batch per photo against the floor of the same photos in turns: the placement
// alone, that is the grey decode at 1/8 and the detection. The job adds the crop, its encode and
// the atomic write; xReference is the median of the ratios.
void BM_BatchOneJob(benchmark::State &State) {
  const int Megapixels = static_cast<int>(State.range(0));
  TBatchSettings Settings;
  Settings.InputFolder = JobFolder(Megapixels);
  ApplyPreset(Settings, SizePresets().front());
  Settings.WriteFlagged = true;
  Settings.Jobs = 1;
  Settings.OutputFolder = BenchFile(QStringLiteral("job-out-%1").arg(Megapixels));
  auto Models = std::make_shared<TFaceModels>();
  Models->Load();
  TAutoFramer Framer(Models);
  const QStringList Photos = BatchPhotos(Settings.InputFolder);
  bool AllWritten = true;
  Paired(
      State,
      [&] {
        const TClock::time_point Start = TClock::now();
        const TBatchReport Report = TBatchRun(Settings, Models).Run();
        const double Ms = MsSince(Start);
        AllWritten = AllWritten && Report.Count(TPhotoOutcome::Written) == Copies;
        QDir(Settings.OutputFolder).removeRecursively();
        return Ms / Copies;
      },
      [&] {
        const TClock::time_point Start = TClock::now();
        for (const QString &Photo : Photos) {
          benchmark::DoNotOptimize(
              Framer.Place(Photo, Settings.Width, Settings.Height, Settings.Rule));
        }
        return MsSince(Start) / Copies;
      });
  if (!AllWritten) {
    State.SkipWithError("not every photo was written");
  }
  State.SetLabel(
      QStringLiteral("%1 MP, 居民身份证, one job per photo").arg(Megapixels).toStdString());
}
BENCHMARK(BM_BatchOneJob)
    ->ArgName("MP")
    ->Arg(12)
    ->Arg(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
