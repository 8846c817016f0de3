// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "BenchPhotos.h"
#include "CropEngine.h"
#include "PhotoCheck.h"
#include "SizePresets.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace quadrel;
using TClock = std::chrono::steady_clock;

std::shared_ptr<TFaceModels> &Models() {
  static std::shared_ptr<TFaceModels> Shared = std::make_shared<TFaceModels>();
  return Shared;
}

// A finished 居民身份证 photo, 358 x 441 at 350 dpi: Grace Hopper's portrait enlarged twice,
// placed and cut as the batch does. Made once per run.
const QString &IdPhoto() {
  static const QString Path = [] {
    const QString Portrait = BenchFile(QStringLiteral("grace-1200.jpg"));
    WritePortrait(Portrait, 0, 1024, 1200);
    TAutoFramer Framer(Models());
    const TFrameResult P = Framer.Place(Portrait, 358, 441, TPlacementRule::Ga461);
    const TRenderedCrop Crop =
        RenderCrop({Portrait,
                    P.Zoom,
                    {P.FrameLeft, P.FrameTop, P.FrameLeft + 358, P.FrameTop + 441},
                    358,
                    441});
    const QString Made = BenchFile(QStringLiteral("id-photo.jpg"));
    SaveCrop(Crop.Crop.Picture, 90, 350, Made, nullptr);
    return Made;
  }();
  return Path;
}

// The placement of the same photo, the reference: a median of 15, measured once per run.
double PlacementMs() {
  static const double Ms = [] {
    TAutoFramer Framer(Models());
    std::vector<double> Times;
    for (int I = 0; I < 15; ++I) {
      const TClock::time_point Start = TClock::now();
      benchmark::DoNotOptimize(Framer.Place(IdPhoto(), 358, 441, TPlacementRule::Ga461));
      Times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - Start).count());
    }
    return Median(Times);
  }();
  return Ms;
}

// Every item of 居民身份证 on one core: header, density, grey copy, detection, landmarks, colour
// decode, backdrop, exposure and sharpness. The models are loaded before timing.
void BM_CheckIdPhoto(benchmark::State &State) {
  if (!Models()->Load()) {
    State.SkipWithError("no landmark model");
    return;
  }
  const TCheckRules Rules = CheckRulesOf(SizePresets().front(), 0, 0);
  TPhotoChecker Checker(Models());
  const double ReferenceMs = PlacementMs();
  bool Complete = true;
  const TClock::time_point Start = TClock::now();
  for (auto _ : State) {
    const TCheckReport Report = Checker.Check(IdPhoto(), Rules);
    Complete = Complete && Report.Error.isEmpty() && Report.Items.size() > 8;
  }
  const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - Start).count() /
                    static_cast<double>(State.iterations());
  if (!Complete) {
    State.SkipWithError("the check did not measure the face");
  }
  State.counters["PlaceMs"] = ReferenceMs;
  State.counters["xPlace"] = Ms / ReferenceMs;
  State.SetLabel("358 x 441, against its placement");
}
BENCHMARK(BM_CheckIdPhoto)->Unit(benchmark::kMillisecond);

} // namespace
