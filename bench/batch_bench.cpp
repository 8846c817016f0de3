// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "BatchRun.h"
#include "BenchPhotos.h"
#include "ChildProcess.h"
#include "kelThreadBudget.h"
#include "kelimage.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace quadrel;
using TClock = std::chrono::steady_clock;

constexpr int PhotoCount = 40;

// Grace Hopper's portrait at 3000 x 4000 with sensor-like grain, in 40 copies: a folder of a
// camera's 12 MP photos. Made once per run.
const QString &BatchFolder() {
  static const QString Folder = [] {
    const QString Made = BenchFile(QStringLiteral("batch-in"));
    QDir().mkpath(Made);
    const QString First = Made + QStringLiteral("/photo-01.jpg");
    WritePortrait(First, 116, 3000, 4000);
    for (int I = 2; I <= PhotoCount; ++I) {
      QFile::copy(First, Made + QStringLiteral("/photo-%1.jpg").arg(I, 2, 10, QChar(u'0')));
    }
    return Made;
  }();
  return Folder;
}

const std::shared_ptr<TFaceModels> &Models() {
  static const std::shared_ptr<TFaceModels> Loaded = [] {
    auto Made = std::make_shared<TFaceModels>();
    Made->Load();
    return Made;
  }();
  return Loaded;
}

template <class F> double MedianMsPerPhoto(F &&Pass) {
  std::vector<double> Times;
  for (int I = 0; I < 3; ++I) {
    const TClock::time_point Start = TClock::now();
    Pass();
    Times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - Start).count() /
                    PhotoCount);
  }
  return Median(Times);
}

// The references, on one core, over the same 40 photos: the grey decode alone, and decode plus
// detection (a whole placement, which a batch does before it crops).
struct TFloors {
  double DecodeMs;
  double PlaceMs;
};

const TFloors &Floors() {
  static const TFloors Measured = [] {
    const QStringList Photos = BatchPhotos(BatchFolder());
    TAutoFramer Framer(Models());
    return TFloors{MedianMsPerPhoto([&] {
                     for (const QString &Photo : Photos) {
                       PlainDecode(Photo, 1, true);
                     }
                   }),
                   MedianMsPerPhoto([&] {
                     for (const QString &Photo : Photos) {
                       benchmark::DoNotOptimize(
                           Framer.Place(Photo, 358, 441, TPlacementRule::Ga461));
                     }
                   })};
  }();
  return Measured;
}

// The threads of the process while it lives, from /proc/self/task every millisecond: the most
// at once and every thread id seen, so that threads started and ended between two looks at the
// list are still counted unless they live under a millisecond.
class TThreadCensus {
public:
  TThreadCensus() : FBefore(Tasks()), FSampler([this](std::stop_token Stop) { Sample(Stop); }) {}
  int Most() {
    const std::lock_guard Lock(FMutex);
    return FMost;
  }
  // Threads that were not there when the census began.
  int Started() {
    const std::lock_guard Lock(FMutex);
    int New = 0;
    for (const qint64 Id : FSeen) {
      New += FBefore.count(Id) == 0 ? 1 : 0;
    }
    return New - 1; // the census's own
  }

private:
  static std::set<qint64> Tasks() {
    std::set<qint64> Ids;
    QDirIterator List(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (List.hasNext()) {
      Ids.insert(List.next().section(u'/', -1).toLongLong());
    }
    return Ids;
  }
  void Sample(const std::stop_token &Stop) {
    while (!Stop.stop_requested()) {
      const std::set<qint64> Now = Tasks();
      {
        const std::lock_guard Lock(FMutex);
        // Less the census's own thread.
        FMost = std::max(FMost, static_cast<int>(Now.size()) - 1);
        FSeen.insert(Now.begin(), Now.end());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::mutex FMutex;
  const std::set<qint64> FBefore;
  std::set<qint64> FSeen;
  int FMost = 0;
  std::jthread FSampler;
};

// The whole batch: placement, the frame's part of the view, the encode and the atomic write of
// every photo, on Jobs workers. xPlace is the time per photo over the one-core decode + detect;
// PeakRssMB the process's resident memory at its highest during the run, the face models' 100 MB
// included.
void BM_BatchPhotos(benchmark::State &State) {
  const TFloors &Floor = Floors();
  TBatchSettings Settings;
  Settings.InputFolder = BatchFolder();
  ApplyPreset(Settings, SizePresets().front());
  // Flagged or not, every photo is cropped and written.
  Settings.WriteFlagged = true;
  Settings.Jobs = static_cast<int>(State.range(0));
  double Ms = 0;
  double PeakMb = 0;
  int Written = 0;
  int Run = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Settings.OutputFolder =
        BenchFile(QStringLiteral("batch-out-%1-%2").arg(Settings.Jobs).arg(++Run));
    TPeakMemory Memory;
    State.ResumeTiming();
    const TClock::time_point Start = TClock::now();
    const TBatchReport Report = TBatchRun(Settings, Models()).Run();
    Ms += std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
    State.PauseTiming();
    PeakMb = std::max(PeakMb, Memory.Peak());
    Written = Report.Count(TPhotoOutcome::Written);
    QDir(Settings.OutputFolder).removeRecursively();
    State.ResumeTiming();
  }
  if (Written != PhotoCount) {
    State.SkipWithError("not every photo was written");
    return;
  }
  const double MsPerPhoto = Ms / static_cast<double>(State.iterations()) / PhotoCount;
  State.counters["PhotosPerSec"] = 1000.0 / MsPerPhoto;
  State.counters["FloorDecodeMs"] = Floor.DecodeMs;
  State.counters["FloorPlaceMs"] = Floor.PlaceMs;
  State.counters["xDecode"] = MsPerPhoto / Floor.DecodeMs;
  State.counters["xPlace"] = MsPerPhoto / Floor.PlaceMs;
  State.counters["PeakRssMB"] = PeakMb;
  State.SetLabel("40 x 12 MP, 居民身份证");
}
BENCHMARK(BM_BatchPhotos)
    ->ArgName("jobs")
    ->Apply([](benchmark::internal::Benchmark *B) {
      const int All = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
      for (const int Jobs : {1, 2, 4}) {
        if (Jobs < All) {
          B->Arg(Jobs);
        }
      }
      B->Arg(All);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace

namespace {

// Threads while 15 workers (or as many as there are cores) do the 40 photos: MostThreads at once
// against the cores + 4 the process may use, and the threads started during the run. The
// program's threads are started by then, as after any draw; the face models are loaded.
void BM_BatchThreads(benchmark::State &State) {
  TBatchSettings Settings;
  Settings.InputFolder = BatchFolder();
  ApplyPreset(Settings, SizePresets().front());
  Settings.WriteFlagged = true;
  const int Cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  Settings.Jobs = std::min(15, Cores);
  TThreadBudget::Shared();
  Models();
  // Qt's own pool keeps the threads that made the test photos for half a minute: let them go.
  QThreadPool *QtPool = QThreadPool::globalInstance();
  const int Expiry = QtPool->expiryTimeout();
  QtPool->setExpiryTimeout(1);
  QtPool->waitForDone();
  QThread::msleep(100);
  QtPool->setExpiryTimeout(Expiry);
  int Most = 0;
  int Started = 0;
  int Run = 0;
  for (auto _ : State) {
    Settings.OutputFolder = BenchFile(QStringLiteral("batch-threads-%1").arg(++Run));
    TThreadCensus Census;
    const TBatchReport Report = TBatchRun(Settings, Models()).Run();
    Most = std::max(Most, Census.Most());
    Started = std::max(Started, Census.Started());
    QDir(Settings.OutputFolder).removeRecursively();
    if (Report.Count(TPhotoOutcome::Written) != PhotoCount) {
      State.SkipWithError("not every photo was written");
      return;
    }
  }
  State.counters["Jobs"] = Settings.Jobs;
  State.counters["Cores"] = Cores;
  State.counters["MostThreads"] = Most;
  State.counters["xCoresPlus4"] = static_cast<double>(Most) / (Cores + 4);
  State.counters["ThreadsStarted"] = Started;
  State.counters["StartedPerPhoto"] = static_cast<double>(Started) / PhotoCount;
}
BENCHMARK(BM_BatchThreads)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The time every core spent on anything but idling so far, from /proc/stat's first line (user,
// nice, system, irq, softirq, steal).
double BusyCoreMs() {
  QFile Stat(QStringLiteral("/proc/stat"));
  if (!Stat.open(QIODevice::ReadOnly)) {
    return 0;
  }
  const QList<QByteArray> Fields = Stat.readLine().simplified().split(' ');
  double Ticks = 0;
  for (const int I : {1, 2, 3, 6, 7, 8}) {
    Ticks += I < Fields.size() ? Fields[I].toDouble() : 0;
  }
  return Ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// User and system time of the children waited for so far.
double ChildrenCpuMs() {
  rusage Usage;
  getrusage(RUSAGE_CHILDREN, &Usage);
  const auto Ms = [](const timeval &T) { return T.tv_sec * 1e3 + T.tv_usec / 1e3; };
  return Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
}

// A child process's run: its wall time (negative when it failed), its own CPU time, and the
// cores the rest of the machine kept busy meanwhile, which the wall time of a run on every core
// depends on.
struct TProcessRun {
  double Ms = -1;
  double CpuMs = 0;
  double OtherCores = 0;
};

// A run of `Quadrel --batch` as a user starts it: a new process, the face models' flat copy in
// its cache.
TProcessRun BatchProcess(const QString &Folder, int Jobs) {
  BenchCache();
  const QString Out = BenchFile(QStringLiteral("batch-process-out"));
  QProcess Batch;
  test::DieWithParent(Batch);
  Batch.setStandardOutputFile(QProcess::nullDevice());
  Batch.setStandardErrorFile(QProcess::nullDevice());
  const double BusyBefore = BusyCoreMs();
  const double CpuBefore = ChildrenCpuMs();
  QElapsedTimer Clock;
  Clock.start();
  Batch.start(QStringLiteral(QUADREL_PROGRAM),
              {QStringLiteral("--batch"), Folder, QStringLiteral("--out"), Out,
               QStringLiteral("--preset"), QStringLiteral("居民身份证"), QStringLiteral("--jobs"),
               QString::number(Jobs), QStringLiteral("--write-flagged")});
  const bool Done = Batch.waitForFinished(-1) && Batch.exitStatus() == QProcess::NormalExit &&
                    Batch.exitCode() == 0;
  TProcessRun Run;
  Run.Ms = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
  Run.CpuMs = ChildrenCpuMs() - CpuBefore;
  Run.OtherCores = std::max(0.0, (BusyCoreMs() - BusyBefore - Run.CpuMs) / Run.Ms);
  QDir(Out).removeRecursively();
  if (!Done) {
    Run.Ms = -1;
  }
  return Run;
}

// ImageMagick's decode, crop, resize and encode of each photo to about the batch's crop, one
// single-threaded process per photo, Jobs of them at once.
double ImageMagickMs(const QStringList &Photos, int Jobs) {
  const QString Out = BenchFile(QStringLiteral("magick-out"));
  QDir().mkpath(Out);
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
  std::atomic<int> Next = 0;
  std::atomic<bool> Failed = false;
  QElapsedTimer Clock;
  Clock.start();
  {
    std::vector<std::jthread> Loops;
    for (int J = 0; J < Jobs; ++J) {
      Loops.emplace_back([&] {
        for (int I = Next++; I < Photos.size(); I = Next++) {
          QProcess Magick;
          test::DieWithParent(Magick);
          Magick.setProcessEnvironment(Environment);
          Magick.start(QStringLiteral("/usr/bin/convert"),
                       {Photos[I], QStringLiteral("-crop"), QStringLiteral("1600x1971+700+500"),
                        QStringLiteral("+repage"), QStringLiteral("-resize"),
                        QStringLiteral("358x441!"), QStringLiteral("-quality"),
                        QStringLiteral("90"), Out + QStringLiteral("/%1.jpg").arg(I)});
          if (!Magick.waitForFinished(-1) || Magick.exitCode() != 0) {
            Failed = true;
          }
        }
      });
    }
  }
  const double Ms = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
  QDir(Out).removeRecursively();
  return Failed ? -1 : Ms;
}

const QString &OnePhotoFolder() {
  static const QString Folder = [] {
    const QString Made = BenchFile(QStringLiteral("batch-one"));
    QDir().mkpath(Made);
    QFile::copy(BatchFolder() + QStringLiteral("/photo-01.jpg"),
                Made + QStringLiteral("/photo-01.jpg"));
    return Made;
  }();
  return Folder;
}

// One 12 MP photo through `Quadrel --batch`, start to exit, against ImageMagick's one process
// for the same photo.
void BM_BatchOnePhotoProcess(benchmark::State &State) {
  TProcessRun Run;
  double MagickMs = 0;
  for (auto _ : State) {
    Run = BatchProcess(OnePhotoFolder(), 1);
    MagickMs = ImageMagickMs({OnePhotoFolder() + QStringLiteral("/photo-01.jpg")}, 1);
  }
  if (Run.Ms < 0 || MagickMs < 0) {
    State.SkipWithError("a run failed");
    return;
  }
  State.counters["WallMs"] = Run.Ms;
  State.counters["CpuMs"] = Run.CpuMs;
  State.counters["ImageMagickMs"] = MagickMs;
  State.counters["xImageMagick"] = Run.Ms / MagickMs;
}
BENCHMARK(BM_BatchOnePhotoProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The 40 photos through `Quadrel --batch` with one job and with a job per core, and ImageMagick's
// loop on as many cores: xOneJob is the speed-up over one job, xImageMagick ImageMagick's time
// over the batch's (above 1: the batch is faster). xCpu is the CPU time of the run on every core
// over that of one job (1: running at once adds no work), OtherCores the cores other processes
// kept busy during the run on every core: the speed-up can only reach the cores left to it.
void BM_BatchProcessCores(benchmark::State &State) {
  const int Cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const QStringList Photos = BatchPhotos(BatchFolder());
  TProcessRun One;
  TProcessRun All;
  double MagickMs = 0;
  for (auto _ : State) {
    One = BatchProcess(BatchFolder(), 1);
    All = BatchProcess(BatchFolder(), Cores);
    MagickMs = ImageMagickMs(Photos, Cores);
  }
  if (One.Ms < 0 || All.Ms < 0 || MagickMs < 0) {
    State.SkipWithError("a run failed");
    return;
  }
  State.counters["Cores"] = Cores;
  State.counters["OneJobMs"] = One.Ms;
  State.counters["AllJobsMs"] = All.Ms;
  State.counters["ImageMagickMs"] = MagickMs;
  State.counters["PhotosPerSec"] = PhotoCount * 1000.0 / All.Ms;
  State.counters["xOneJob"] = One.Ms / All.Ms;
  State.counters["xImageMagick"] = MagickMs / All.Ms;
  State.counters["xCpu"] = All.CpuMs / One.CpuMs;
  State.counters["OtherCores"] = All.OtherCores;
}
BENCHMARK(BM_BatchProcessCores)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
