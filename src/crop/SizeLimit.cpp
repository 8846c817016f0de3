// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeLimit.h"

#include "CropEngine.h"
#include "SizeEstimate.h"
#include "kelerror.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quadrel {
namespace {

// For each quality 1..100 (index 0 unused), the mean of log(step + 2) over the quantizer steps it
// makes. The log of a photo's file size is close to linear in it: within 0.08 over qualities
// 10..100 on both test portraits, where the plain mean log step strays by 0.4 near 100, its steps
// all being 1.
const std::array<double, 101> &StepMeasure() {
  static const std::array<double, 101> Measure = [] {
    std::array<double, 101> Result{};
    for (int Quality = 1; Quality <= 100; ++Quality) {
      double Sum = 0;
      for (const std::array<int, 64> *Table : {&LuminanceTable, &ChrominanceTable}) {
        for (int I = 0; I < 64; ++I) {
          Sum += std::log(QuantizerStep(*Table, I, Quality) + 2.0);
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
// two test portraits): where to start looking along the estimate.
constexpr double SizeSlope = 0.65;

// The quality nearest where the log of the size meets the limit's, from one size at Quality.
int ModelGuess(int Quality, double Bytes, qint64 MaxBytes) {
  const double Wanted =
      Measure(Quality) + std::log(Bytes / static_cast<double>(MaxBytes)) / SizeSlope;
  int Best = 1;
  for (int Other = 2; Other <= Quality; ++Other) {
    if (std::abs(Measure(Other) - Wanted) < std::abs(Measure(Best) - Wanted)) {
      Best = Other;
    }
  }
  return Best;
}

// The highest quality in [Low, High) for which Fits holds, Fits(Low) taken as true and
// Fits(High) as false: from Start by doubling steps the way its answer points, until the answer
// turns, then by halving; a good start asks Fits a few times only.
template <class F> int HighestFitting(int Low, int High, int Start, F &&Fits) {
  int Fit = Low;
  int Over = High;
  Start = std::clamp(Start, Low + 1, High - 1);
  const bool Up = Fits(Start);
  (Up ? Fit : Over) = Start;
  for (int Step = 1;; Step *= 2) {
    const int Next = Up ? Fit + Step : Over - Step;
    if (Next <= Fit || Next >= Over) {
      break;
    }
    const bool NextFits = Fits(Next);
    (NextFits ? Fit : Over) = Next;
    if (NextFits != Up) {
      break;
    }
  }
  while (Over - Fit > 1) {
    const int Middle = (Fit + Over) / 2;
    (Fits(Middle) ? Fit : Over) = Middle;
  }
  return Fit;
}

// The guesses end, and plain halving takes over, after this many tries: the halving of what is
// left of 1..100 takes at most 7 more, so no search encodes more than 12 times, however badly a
// photo's sizes follow the estimate. The test crops need 1 to 4, mostly 2.
constexpr int GuessedTries = 5;

// An estimate this far over the maximum is not worth an encode to confirm: the estimate is within
// 8 % of the file on the test crops. When it is wrong all the same, the search only takes longer.
constexpr double SurelyOver = 1.3;

// An end of the bracket: the quality and the bytes its encode made (0: not encoded).
struct TEnd {
  int Quality = 0;
  qint64 Bytes = 0;
};

// Estimated sizes, corrected by the encodes made: the sampled estimate is off by a factor that
// drifts slowly with the quality, taken here between the bracket's encoded ends.
class TSizeGuess {
public:
  explicit TSizeGuess(const QImage &Picture) : FEstimate(Picture) {}

  double Estimated(int Quality) {
    double &Bytes = FEstimated[static_cast<std::size_t>(Quality)];
    if (Bytes == 0) {
      Bytes = FEstimate.Bytes(Quality);
    }
    return Bytes;
  }

  // The next quality to encode between Low (fits, or 0) and High (does not fit), looking from
  // Start.
  int Probe(TEnd Low, TEnd High, qint64 MaxBytes, int Start) {
    const auto Off = [&](TEnd End) {
      return End.Bytes > 0 ? std::log(End.Bytes / Estimated(End.Quality)) : 0.0;
    };
    const double AtLow = Off(Low.Bytes > 0 ? Low : High);
    const double AtHigh = Off(High.Bytes > 0 ? High : Low);
    const auto Fits = [&](int Quality) {
      const double Along =
          static_cast<double>(Quality - Low.Quality) / (High.Quality - Low.Quality);
      return Estimated(Quality) * std::exp(AtLow + (AtHigh - AtLow) * Along) <= MaxBytes;
    };
    return std::max(Low.Quality + 1, HighestFitting(Low.Quality, High.Quality, Start, Fits));
  }

private:
  TSizeEstimate FEstimate;
  std::array<double, 101> FEstimated{};
};

} // namespace

TFittedCrop FitCrop(const QImage &Picture, int Quality, int Dpi, const TSizeLimit &Limit) {
  int Tries = 0;
  const auto Encode = [&](int AtQuality) {
    TFittedCrop Try;
    EncodeCrop(Picture, AtQuality, Dpi, Try.Jpeg);
    Try.Quality = AtQuality;
    Try.Bytes = Try.Jpeg.Encoded().size();
    ++Tries;
    return Try;
  };
  const int Asked = std::clamp(Quality, 1, 100);
  if (Limit.MaxKb <= 0) {
    TFittedCrop Plain = Encode(Asked);
    Plain.BelowMinimum = Limit.MinKb > 0 && Plain.Bytes < Limit.MinKb * BytesPerKb;
    Plain.Tries = Tries;
    return Plain;
  }
  const qint64 MaxBytes = Limit.MaxKb * BytesPerKb;
  TSizeGuess Guess(Picture);
  // Low fits (0: nothing yet), High does not (one past the asked quality: not tried yet); the
  // answer is Low once they are neighbours.
  TEnd Low;
  TEnd High{Asked + 1, 0};
  TFittedCrop Best;
  // The asked quality first, unless the estimate leaves no doubt that it is too large.
  int Probe = Asked;
  if (const double Estimated = Guess.Estimated(Asked); Estimated > SurelyOver * MaxBytes) {
    Probe = Guess.Probe(Low, High, MaxBytes, ModelGuess(Asked, Estimated, MaxBytes));
  }
  for (;;) {
    TFittedCrop Try = Encode(Probe);
    int Start = Probe + 1;
    if (Try.Bytes <= MaxBytes) {
      Low = {Probe, Try.Bytes};
      Best = std::move(Try);
    } else {
      High = {Probe, Try.Bytes};
      Start = ModelGuess(Probe, static_cast<double>(Try.Bytes), MaxBytes);
    }
    if (High.Quality - Low.Quality <= 1) {
      break;
    }
    Probe = Tries < GuessedTries ? Guess.Probe(Low, High, MaxBytes, Start)
                                 : (Low.Quality + High.Quality) / 2;
  }
  if (Low.Quality == 0) {
    throw EKelError(QStringLiteral("照片在质量 1 时仍大于 %1 KB").arg(Limit.MaxKb));
  }
  Best.BelowMinimum = Limit.MinKb > 0 && Best.Bytes < Limit.MinKb * BytesPerKb;
  Best.Tries = Tries;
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
