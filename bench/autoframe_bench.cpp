// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "BenchPhotos.h"
#include "Unit_main.h"
#include "kelgrayjpeg.h"
#include "kelimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

using namespace quadrel;
using TClock = std::chrono::steady_clock;

// Grace Hopper's portrait enlarged to 6000 px high and cut to 4000 wide, with sensor-like grain
// so the entropy decoder works as hard as on a camera's 24 MP photo. Made once per run.
const QString &Portrait24() {
  static const QString Path = [] {
    const QString Made = BenchFile(QStringLiteral("portrait24.jpg"));
    WritePortrait(Made, 560, 4000, 6000);
    return Made;
  }();
  return Path;
}

double MedianFloorMs(const QString &FileName) {
  std::vector<double> Times;
  for (int I = 0; I < 15; ++I) {
    const TClock::time_point Start = TClock::now();
    PlainDecode(FileName, 1, true);
    Times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - Start).count());
  }
  return Median(Times);
}

void BM_AutoFrameGrayFloor(benchmark::State &State) {
  const QString &Photo = Portrait24();
  for (auto _ : State) {
    PlainDecode(Photo, 1, true);
  }
  State.SetLabel("24 MP, grey at 1/8");
}
BENCHMARK(BM_AutoFrameGrayFloor)->Unit(benchmark::kMillisecond);

void BM_AutoFrameGrayCopy(benchmark::State &State) {
  const QString &Photo = Portrait24();
  for (auto _ : State) {
    TGrayPicture Picture;
    QString Error;
    benchmark::DoNotOptimize(ReadGrayJpeg(Photo, 480, 640, Picture, Error));
  }
  State.SetLabel("24 MP to 427 x 640");
}
BENCHMARK(BM_AutoFrameGrayCopy)->Unit(benchmark::kMillisecond);

// A batch photo's one decode, 24 MP in colour at Eighths/8, with the window's grey copy taken from
// it, against the colour decode alone, in turns: xReference is what the grey copy adds. At 1/8 the
// copy's scale is the decode's; at 2/8 its blocks are transformed once more at 1/8.
void BM_AutoFrameSharedGray(benchmark::State &State) {
  const QString &Photo = Portrait24();
  const auto Eighths = static_cast<int>(State.range(0));
  const auto Scale = [Eighths](const TPhotoHeader &) { return Eighths; };
  const auto Ms = [](auto &&Run) {
    const TClock::time_point Start = TClock::now();
    Run();
    return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
  };
  bool Read = true;
  Paired(
      State,
      [&] {
        return Ms([&] {
          TDecodedPhoto Decoded;
          TGrayPicture Gray;
          QString Error;
          Read = DecodePhotoAndGray(Photo, Scale, MinDetectSide, MaxDetectSide, Decoded, Gray,
                                    Error) &&
                 Read;
        });
      },
      [&] {
        return Ms([&] {
          TDecodedPhoto Decoded;
          QString Error;
          Read = DecodePhoto(Photo, Scale, Decoded, Error) && Read;
        });
      });
  if (!Read) {
    State.SkipWithError("not read");
  }
}
BENCHMARK(BM_AutoFrameSharedGray)
    ->ArgName("Eighths")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole placement on one core: grey copy, detection, landmarks, hair scan and rule. The
// models are loaded before timing; xFloor is the time over the grey decode floor measured here.
void BM_AutoFramePlace(benchmark::State &State) {
  const QString &Photo = Portrait24();
  auto Models = std::make_shared<TFaceModels>();
  if (!Models->Load()) {
    State.SkipWithError("no landmark model");
    return;
  }
  TAutoFramer Framer(Models);
  const double FloorMs = MedianFloorMs(Photo);
  bool Placed = true;
  const TClock::time_point Start = TClock::now();
  for (auto _ : State) {
    Placed = Placed && Framer.Place(Photo, 358, 441, TPlacementRule::Ga461).Placed;
  }
  const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - Start).count() /
                    static_cast<double>(State.iterations());
  if (!Placed) {
    State.SkipWithError("no face found");
  }
  State.counters["FloorMs"] = FloorMs;
  State.counters["xFloor"] = Ms / FloorMs;
  State.SetLabel("24 MP portrait, GA 461");
}
BENCHMARK(BM_AutoFramePlace)->Unit(benchmark::kMillisecond);

template <class F> double MedianMs(int Rounds, F &&Run) {
  std::vector<double> Times;
  for (int I = 0; I < Rounds; ++I) {
    const TClock::time_point Start = TClock::now();
    Run();
    Times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - Start).count());
  }
  return Median(Times);
}

// Both models from dlib's own files, as every start read them before the flat copy: the
// reference of the loads below, measured once per run.
double DlibLoadMs() {
  static const double Ms = MedianMs(3, [] {
    TFaceModels Models(TFaceModels::DefaultLandmarkPath(), QString());
    benchmark::DoNotOptimize(Models.Load());
  });
  return Ms;
}

void ReportAgainstDlib(benchmark::State &State, double Ms) {
  State.counters["DlibMs"] = DlibLoadMs();
  State.counters["xDlib"] = Ms / DlibLoadMs();
}

// The detector and the 100 MB landmark model from the flat copy, wherever it is placed: in the
// user's cache, or installed beside the program.
void BM_AutoFrameModelLoad(benchmark::State &State) {
  if (!TFaceModels(TFaceModels::DefaultLandmarkPath(), BenchCache()).Load()) {
    State.SkipWithError("no landmark model");
    return;
  }
  const QString Flat = TFaceModels(TFaceModels::DefaultLandmarkPath(), BenchCache()).FlatPath();
  double Ms = 0;
  for (auto _ : State) {
    const TClock::time_point Start = TClock::now();
    TFaceModels Models(TFaceModels::DefaultLandmarkPath(), BenchCache());
    benchmark::DoNotOptimize(Models.Load());
    Ms += std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
  }
  ReportAgainstDlib(State, Ms / static_cast<double>(State.iterations()));
  State.counters["FlatMB"] = static_cast<double>(QFileInfo(Flat).size()) / 1e6;
}
BENCHMARK(BM_AutoFrameModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cache's one-time cost: dlib's files read, the flat copy made and written atomically.
void BM_AutoFrameModelFirstUse(benchmark::State &State) {
  double Ms = 0;
  int Round = 0;
  for (auto _ : State) {
    const QString Folder = BenchFile(QStringLiteral("first-use-%1").arg(++Round));
    const TClock::time_point Start = TClock::now();
    TFaceModels Models(TFaceModels::DefaultLandmarkPath(), Folder);
    benchmark::DoNotOptimize(Models.Load());
    Ms += std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
    State.PauseTiming();
    QDir(Folder).removeRecursively();
    State.ResumeTiming();
  }
  ReportAgainstDlib(State, Ms / static_cast<double>(State.iterations()));
}
BENCHMARK(BM_AutoFrameModelFirstUse)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One press of F in the window until the status line gives the result: the frame is placed.
double PressMs(TForm_main &Form) {
  QStatusBar *Status = Form.findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
  QEventLoop Loop;
  const QMetaObject::Connection Placed =
      QObject::connect(Status, &QStatusBar::messageChanged, &Loop, [&Loop](const QString &Text) {
        if (Text != QStringLiteral("正在自动定位……")) {
          Loop.quit();
        }
      });
  QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
  QElapsedTimer Clock;
  Clock.start();
  QTest::keyClick(&Form, Qt::Key_F);
  Loop.exec();
  const double Ms = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
  QObject::disconnect(Placed);
  return Ms;
}

// Everything the window still has to do (the zoom's render), then the given time idle.
void Settle(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// The first "自动定位" pressed 2 s after a new window shows its 24 MP portrait, as a user
// does: key to frame placed. xLater: against a later press on the same photo (the median of
// three, each from the window's starting zoom).
void BM_AutoFrameFirstPress(benchmark::State &State) {
  BenchCache();
  QTemporaryDir Folder;
  QFile::copy(Portrait24(), Folder.filePath(QStringLiteral("portrait.jpg")));
  double FirstMs = 0;
  double LaterMs = 0;
  for (auto _ : State) {
    TForm_main Form(TMainDialogs{}, Folder.path());
    Form.resize(936, 605);
    Form.show();
    Settle(2000);
    FirstMs = PressMs(Form);
    QSlider *Zoom = Form.findChild<QSlider *>(QStringLiteral("TrackBar1"));
    const int Start = 100;
    std::vector<double> Later;
    for (int I = 0; I < 3; ++I) {
      Zoom->setValue(Start);
      Settle(1000);
      Later.push_back(PressMs(Form));
    }
    LaterMs = Median(Later);
  }
  State.counters["FirstMs"] = FirstMs;
  State.counters["LaterMs"] = LaterMs;
  State.counters["xLater"] = FirstMs / LaterMs;
  State.SetLabel("24 MP portrait, 160 x 200");
}
BENCHMARK(BM_AutoFrameFirstPress)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
