// SPDX-License-Identifier: GPL-3.0-or-later
// What making a photo ready to hand in costs against the plain encode of the crop: the quality
// search under a file-size limit and a print sheet, each timed in pairs with one encode.
#include "BenchPhotos.h"
#include "CropEngine.h"
#include "PrintSheet.h"
#include "SizeLimit.h"
#include "kelimage.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace quadrel;

// A 居民身份证 crop as the window cuts it from a photo: the portrait shrunk to 358 x 441, or
// the grained portrait (grain at the crop's own scale, harder on the encoder than a shrunk
// camera photo, whose noise the shrinking averages away).
const QImage &IdCrop(bool Grained) {
  static const QImage Shrunk =
      QImage(QStringLiteral(QUADREL_PORTRAIT))
          .scaled(358, 441, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB888);
  static const QImage Grain = [] {
    const QString Path = BenchFile(QStringLiteral("id-crop.jpg"));
    WritePortrait(Path, 200, 358, 441);
    return QImage(Path).convertToFormat(QImage::Format_RGB888);
  }();
  return Grained ? Grain : Shrunk;
}

template <class F> double Ms(F &&Work) {
  QElapsedTimer Timer;
  Timer.start();
  Work();
  return static_cast<double>(Timer.nsecsElapsed()) / 1e6;
}

double EncodeMs(const QImage &Crop, int Quality) {
  return Ms([&] {
    TJPEGImage Jpeg;
    EncodeCrop(Crop, Quality, 350, Jpeg);
    benchmark::DoNotOptimize(Jpeg.Encoded().size());
  });
}

// Under a limit (50 KB, or 200 KB that quality 100 meets) from the window's default quality 100,
// against one encode at 100; every search starts afresh (nothing is kept from one photo to the
// next), and its encodes are counted.
void BM_SizeLimitSearch(benchmark::State &State) {
  const QImage &Crop = IdCrop(State.range(0) != 0);
  const int MaxKb = static_cast<int>(State.range(1));
  int Quality = 0;
  int Tries = 0;
  std::vector<double> EncodeTimes;
  Paired(
      State,
      [&] {
        return Ms([&] {
          const TFittedCrop Fitted = FitCrop(Crop, 100, 350, {0, MaxKb});
          Quality = Fitted.Quality;
          Tries = Fitted.Tries;
        });
      },
      [&] { return EncodeTimes.emplace_back(EncodeMs(Crop, 100)); });
  State.counters["Tries"] = Tries;
  State.counters["EncodeMs"] = Median(EncodeTimes);
  State.SetLabel(
      QStringLiteral("%1 358 x 441 under %2 KB: quality %3 in %4 tries")
          .arg(State.range(0) != 0 ? QStringLiteral("grained") : QStringLiteral("shrunk"))
          .arg(MaxKb)
          .arg(Quality)
          .arg(Tries)
          .toStdString());
}
BENCHMARK(BM_SizeLimitSearch)
    ->Args({0, 50})
    ->Args({1, 50})
    ->Args({0, 200})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

using namespace quadrel;

// A 6寸 sheet of eight 一寸 copies, laid out, drawn and encoded as the sheet is saved, against
// one encode of the crop itself.
void BM_SheetOfEight(benchmark::State &State) {
  const QImage Crop = IdCrop(false).scaled(295, 413).convertToFormat(QImage::Format_RGB888);
  Paired(
      State,
      [&] {
        return Ms([&] {
          const TSheetLayout Layout = LayOutSheet({102, 152, 300, 8, true}, 25, 35);
          const QImage Sheet =
              RenderSheet(Layout, std::vector<QImage>(Layout.Cells.size(), Crop), true);
          TJPEGImage Jpeg;
          EncodeCrop(Sheet, 90, 300, Jpeg);
          benchmark::DoNotOptimize(Jpeg.Encoded().size());
        });
      },
      [&] { return EncodeMs(Crop, 90); });
  State.SetLabel("6寸, 8 copies of 295 x 413, against one encode of the crop");
}
BENCHMARK(BM_SheetOfEight)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
