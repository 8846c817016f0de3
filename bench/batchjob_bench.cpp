// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "BatchRun.h"
#include "BenchPhotos.h"
#include "CropEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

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

// The pipeline a job ran before it shared its decode: the placement from its own grey decode,
// then the crop from a colour decode of the file, encoded and written as a batch writes it.
double TwoDecodesMs(TAutoFramer &Framer, const QStringList &Photos, const TBatchSettings &S) {
  QDir().mkpath(S.OutputFolder);
  const TClock::time_point Start = TClock::now();
  for (const QString &Photo : Photos) {
    const TFrameResult P = Framer.Place(Photo, S.Width, S.Height, S.Rule);
    const TRenderedCrop Crop =
        RenderCrop({Photo,
                    P.Zoom,
                    {P.FrameLeft, P.FrameTop, P.FrameLeft + S.Width, P.FrameTop + S.Height},
                    S.Width,
                    S.Height});
    SaveCrop(Crop.Crop.Picture, S.Quality, S.Dpi,
             S.OutputFolder + u'/' + QFileInfo(Photo).fileName(), nullptr, TLinks::Refuse);
  }
  const double Ms = MsSince(Start);
  QDir(S.OutputFolder).removeRecursively();
  return Ms / Copies;
}

// One job of the batch per photo against the floor of the same photos, in turns: the placement
// alone, that is the grey decode at 1/8 and the detection. The job adds the crop, its encode and
// the atomic write. xFloor is the median of the job's ratios to the floor; xTwoDecodes its ratio
// to the same work done with a second decode for the crop, and TwoDecodesXFloor that one's.
void BM_BatchOneJob(benchmark::State &State) {
  const int Megapixels = static_cast<int>(State.range(0));
  TBatchSettings Settings;
  Settings.InputFolder = JobFolder(Megapixels);
  ApplyPreset(Settings, SizePresets().front());
  Settings.WriteFlagged = true;
  Settings.Jobs = 1;
  // In memory, the written files' flush to disk is left out: what is left is the job's own work.
  const bool InMemory = State.range(1) != 0;
  QTemporaryDir Memory(QStringLiteral("/dev/shm/quadrel-job-XXXXXX"));
  if (InMemory && !Memory.isValid()) {
    State.SkipWithError("no /dev/shm");
    return;
  }
  Settings.OutputFolder = InMemory ? Memory.filePath(QStringLiteral("out"))
                                   : BenchFile(QStringLiteral("job-out-%1").arg(Megapixels));
  auto Models = std::make_shared<TFaceModels>();
  Models->Load();
  TAutoFramer Framer(Models);
  const QStringList Photos = BatchPhotos(Settings.InputFolder);
  bool AllWritten = true;
  std::vector<double> ToFloor;
  std::vector<double> ToTwo;
  std::vector<double> TwoToFloor;
  for (auto _ : State) {
    TClock::time_point Start = TClock::now();
    const TBatchReport Report = TBatchRun(Settings, Models).Run();
    const double JobMs = MsSince(Start) / Copies;
    AllWritten = AllWritten && Report.Count(TPhotoOutcome::Written) == Copies;
    QDir(Settings.OutputFolder).removeRecursively();
    Start = TClock::now();
    for (const QString &Photo : Photos) {
      benchmark::DoNotOptimize(Framer.Place(Photo, Settings.Width, Settings.Height, Settings.Rule));
    }
    const double FloorMs = MsSince(Start) / Copies;
    const double TwoMs = TwoDecodesMs(Framer, Photos, Settings);
    ToFloor.push_back(JobMs / FloorMs);
    ToTwo.push_back(JobMs / TwoMs);
    TwoToFloor.push_back(TwoMs / FloorMs);
    State.SetIterationTime(JobMs / 1000);
  }
  if (!AllWritten) {
    State.SkipWithError("not every photo was written");
  }
  State.counters["xFloor"] = Median(ToFloor);
  State.counters["xTwoDecodes"] = Median(ToTwo);
  State.counters["TwoDecodesXFloor"] = Median(TwoToFloor);
  State.SetLabel(QStringLiteral("%1 MP, 居民身份证, one job per photo, written %2")
                     .arg(Megapixels)
                     .arg(InMemory ? QStringLiteral("to memory") : QStringLiteral("to disk"))
                     .toStdString());
}
BENCHMARK(BM_BatchOneJob)
    ->ArgNames({"MP", "tmpfs"})
    ->ArgsProduct({{12, 24}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
