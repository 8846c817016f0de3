// SPDX-License-Identifier: GPL-3.0-or-later
// The booth's guidance on camera-sized frames, against the frames a 720p camera hands the camera
// window, measured in the same run.
#include "BenchPhotos.h"
#include "BoothAnalyzer.h"
#include "kelvideo.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

using namespace quadrel;

constexpr int CameraWidth = 1280;
constexpr int CameraHeight = 720;

// A person settling in front of the camera: Grace Hopper's portrait on a grey wall, drifting
// a few pixels a frame, with sensor-like grain.
const std::vector<QImage> &PersonFrames() {
  static const std::vector<QImage> Frames = [] {
    const QImage Portrait =
        QImage(QStringLiteral(QUADREL_PORTRAIT)).convertToFormat(QImage::Format_RGB888);
    const QImage Grain =
        MakePhoto(CameraWidth, CameraHeight).convertToFormat(QImage::Format_RGB888);
    std::vector<QImage> Made;
    for (int I = 0; I < 60; ++I) {
      QImage Frame(CameraWidth, CameraHeight, QImage::Format_RGB888);
      Frame.fill(QColor(120, 124, 128));
      QPainter Painter(&Frame);
      Painter.setOpacity(0.08);
      Painter.drawImage(0, 0, Grain);
      Painter.setOpacity(1.0);
      const double Dx = 30.0 * std::sin(I / 10.0);
      Painter.drawImage(QPointF((CameraWidth - Portrait.width()) / 2.0 + Dx, 60), Portrait);
      Painter.end();
      Made.push_back(Frame);
    }
    return Made;
  }();
  return Frames;
}

// What the camera window receives from a 30 fps Motion-JPEG camera at 720p.
double CameraFps = 0.0;

void BM_BoothCameraFrames720p(benchmark::State &State) {
  QTemporaryDir Dir;
  const QString Frame = Dir.filePath(QStringLiteral("frame.jpg"));
  PersonFrames().front().save(Frame, "JPEG", 85);
  QWidget Panel;
  Panel.resize(503, 514);
  for (auto _ : State) {
    Tkelvideo Video(&Panel, QStringLiteral("multifilesrc location=%1 loop=true "
                                           "caps=image/jpeg,framerate=30/1 ! jpegdec")
                                .arg(Frame));
    int Frames = 0;
    Video.SetOnFrame([&](const QImage &) { ++Frames; });
    Video.Open();
    if (!QTest::qWaitFor([&] { return Frames > 0; }, 10000)) {
      State.SkipWithError("the source gave no frame");
      return;
    }
    const int First = Frames;
    QElapsedTimer Clock;
    Clock.start();
    QTest::qWait(3000);
    CameraFps = (Frames - First) * 1000.0 / Clock.elapsed();
    State.SetIterationTime(Clock.elapsed() / 1000.0);
  }
  State.counters["fps"] = CameraFps;
  State.SetLabel("30 fps source, as the camera window polls it");
}
BENCHMARK(BM_BoothCameraFrames720p)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_BoothGuidance720p(benchmark::State &State) {
  const std::vector<QImage> &Frames = PersonFrames();
  const auto Models = std::make_shared<TFaceModels>();
  TBoothAnalyzer Analyzer(Models);
  const TBoothTarget Target{358, 441, TPlacementRule::Ga461};
  std::size_t I = 0;
  QElapsedTimer Clock;
  Clock.start();
  for (auto _ : State) {
    const TBoothReading Reading = Judge(Analyzer.Read(Frames[I++ % Frames.size()]), Target);
    benchmark::DoNotOptimize(Reading);
  }
  const double Fps =
      double(State.iterations()) * 1e9 / double(std::max<qint64>(1, Clock.nsecsElapsed()));
  State.counters["fps"] = Fps;
  State.counters["searched"] = double(Analyzer.Searches()) / double(State.iterations());
  if (CameraFps > 0) {
    State.counters["camera_fps"] = CameraFps;
    State.counters["x_camera"] = Fps / CameraFps;
  }
  State.SetLabel("one thread, 1280 x 720");
}
BENCHMARK(BM_BoothGuidance720p)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
