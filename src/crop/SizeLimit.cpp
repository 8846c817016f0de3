// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeLimit.h"

#include "CropEngine.h"
#include "kelerror.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quadrel {
namespace {

// The example quantization tables libjpeg scales by the quality (ITU-T T.81, Annex K, tables
// K.1 and K.2); their order does not matter here.
constexpr int LuminanceTable[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                    58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                    22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                    77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                    103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int ChrominanceTable[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// For each quality 1..100 (index 0 unused), the mean of log(step + 2) over the quantizer steps it
// makes, as jpeg_quality_scaling and jpeg_add_quant_table (baseline) compute them. The log of a
// photo's file size is close to linear in it: within 0.08 over qualities 10..100 on both test
// portraits, where the plain mean log step strays by 0.4 near 100, its steps all being 1.
const std::array<double, 101> &StepMeasure() {
  static const std::array<double, 101> Measure = [] {
    std::array<double, 101> Result{};
    for (int Quality = 1; Quality <= 100; ++Quality) {
      const int Scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
      double Sum = 0;
      for (const int *Table : {LuminanceTable, ChrominanceTable}) {
        for (int I = 0; I < 64; ++I) {
          Sum += std::log(std::clamp((Table[I] * Scale + 50) / 100, 1, 255) + 2.0);
        }
      }
      Result[static_cast<std::size_t>(Quality)] = Sum / 128;
    }
    return Result;
  }();
  return Measure;
}

double Measure(int Quality) {
  return StepMeasure()[static_cast<std::size_t>(Quality)];
}

// The log of the size falls about 0.65 times as fast as the measure rises (0.68 and 0.59 on the
// two test portraits); only a guess from a single size uses it.
constexpr double SizeSlope = 0.65;

// The guesses end, and plain halving takes over, after this many tries: a bisection's bound
// holds however badly a photo's sizes follow the measure. The portraits need 2 to 6.
constexpr int GuessedTries = 6;

struct TTry {
  int Quality = 0;
  double LogBytes = 0;
};

// The quality between Low and High (exclusive) where the log of the size meets LogTarget, on the
// line through the two tries nearest it, or from one try with the usual slope.
int Guess(const std::vector<TTry> &Tries, int Low, int High, double LogTarget) {
  std::vector<TTry> Nearest = Tries;
  std::sort(Nearest.begin(), Nearest.end(), [LogTarget](const TTry &A, const TTry &B) {
    return std::abs(A.LogBytes - LogTarget) < std::abs(B.LogBytes - LogTarget);
  });
  const TTry &First = Nearest[0];
  double Wanted = Measure(First.Quality) + (First.LogBytes - LogTarget) / SizeSlope;
  if (Nearest.size() > 1 && Nearest[1].LogBytes != First.LogBytes) {
    const TTry &Second = Nearest[1];
    Wanted = Measure(First.Quality) + (LogTarget - First.LogBytes) *
                                          (Measure(Second.Quality) - Measure(First.Quality)) /
                                          (Second.LogBytes - First.LogBytes);
  }
  int Best = Low + 1;
  for (int Quality = Low + 1; Quality < High; ++Quality) {
    if (std::abs(Measure(Quality) - Wanted) < std::abs(Measure(Best) - Wanted)) {
      Best = Quality;
    }
  }
  return Best;
}

} // namespace

TFittedCrop FitCrop(const QImage &Picture, int Quality, int Dpi, const TSizeLimit &Limit) {
  std::vector<TTry> Tries;
  const auto Encode = [&](int AtQuality) {
    TFittedCrop Try;
    EncodeCrop(Picture, AtQuality, Dpi, Try.Jpeg);
    Try.Quality = AtQuality;
    Try.Bytes = Try.Jpeg.Encoded().size();
    Tries.push_back({AtQuality, std::log(static_cast<double>(Try.Bytes))});
    return Try;
  };
  const qint64 MaxBytes = Limit.MaxKb * BytesPerKb;
  TFittedCrop Best = Encode(std::clamp(Quality, 1, 100));
  if (Limit.MaxKb > 0 && Best.Bytes > MaxBytes) {
    // Low fits (0: nothing yet), High does not.
    const double LogTarget = std::log(static_cast<double>(MaxBytes));
    int Low = 0;
    int High = Best.Quality;
    while (High - Low > 1) {
      const int Probe = static_cast<int>(Tries.size()) < GuessedTries
                            ? Guess(Tries, Low, High, LogTarget)
                            : (Low + High) / 2;
      TFittedCrop Try = Encode(Probe);
      if (Try.Bytes <= MaxBytes) {
        Low = Probe;
        Best = std::move(Try);
      } else {
        High = Probe;
      }
    }
    if (Low == 0) {
      throw EKelError(QStringLiteral("照片在质量 1 时仍大于 %1 KB").arg(Limit.MaxKb));
    }
  }
  Best.BelowMinimum = Limit.MinKb > 0 && Best.Bytes < Limit.MinKb * BytesPerKb;
  Best.Tries = static_cast<int>(Tries.size());
  return Best;
}

QString KbText(qint64 Bytes) {
  return QString::number(static_cast<double>(Bytes) / BytesPerKb, 'f', 1);
}

QString FittedCropText(const TFittedCrop &Fitted, const TSizeLimit &Limit) {
  QString Window;
  if (Limit.MinKb > 0 && Limit.MaxKb > 0) {
    Window = QStringLiteral("%1–%2 KB ").arg(Limit.MinKb).arg(Limit.MaxKb);
  } else if (Limit.MaxKb > 0) {
    Window = QStringLiteral("%1 KB 上限").arg(Limit.MaxKb);
  } else {
    Window = QStringLiteral("%1 KB 下限").arg(Limit.MinKb);
  }
  QString Text = QStringLiteral("已按 %1以质量 %2 保存，%3 KB")
                     .arg(Window)
                     .arg(Fitted.Quality)
                     .arg(KbText(Fitted.Bytes));
  if (Fitted.BelowMinimum) {
    Text += QStringLiteral("，文件小于下限");
  }
  return Text;
}

} // namespace quadrel
