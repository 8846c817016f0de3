// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackdropFit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

// Enough samples for six coefficients per channel to settle, few enough to take milliseconds.
constexpr double WantedSamples = 60000.0;
constexpr int Rounds = 4;
// A sample is dropped from the next round beyond this many median deviations, and never below
// a few levels, so that a clean backdrop keeps its noisy pixels.
constexpr double KeepMedians = 3.0;
constexpr double KeepFloor = 6.0;
// For three channels of Gaussian noise sigma, the median distance is 1.538 sigma (the chi
// distribution with three degrees of freedom).
constexpr double MedianToSigma = 1.0 / 1.538;
// An outlier strays more than this many sigmas, and at least this many levels.
constexpr double OutlierSigmas = 6.0;
constexpr double OutlierFloor = 20.0;

// Thresholds calibrated between what must pass and what must not. Plain: the generated
// backdrops (noise 3 levels, outliers under 1 %, brightness span up to 24 levels) and the
// astronaut's mottled studio backdrop (noise 4.5, outliers 6 %, span 41-46). Not plain: the
// generated flag and bookcase, the strong gradient (span 70) and Grace Hopper's flag (noise
// 10-12, outliers 16-18 %, span 140).
constexpr double MaxNoise = 8.0;
constexpr double MaxOutlierShare = 0.10;
constexpr double MaxRange = 56.0;

// The fit is followed a region's width beyond it (a vignette goes on darkening), and held
// constant further out, where a quadratic would run away.
constexpr double Reach = 3.0;

struct TSample {
  float U, V;
  std::array<float, 3> Colour;
};

std::array<double, 6> Terms(double U, double V) {
  return {1.0, U, V, U * U, U * V, V * V};
}

double Scaled(double P, int Start, int Length) {
  return Length > 1 ? 2.0 * (P - Start) / (Length - 1) - 1.0 : 0.0;
}

std::array<float, 3> Evaluate(const TBackdropFit &Fit, double U, double V) {
  const std::array<double, 6> T = Terms(U, V);
  std::array<float, 3> Colour{};
  for (int C = 0; C < 3; ++C) {
    double Sum = 0.0;
    for (int K = 0; K < 6; ++K) {
      Sum += Fit.Coefficients[C][K] * T[K];
    }
    Colour[C] = static_cast<float>(Sum);
  }
  return Colour;
}

double Distance(const TBackdropFit &Fit, const TSample &S) {
  const std::array<float, 3> Model = Evaluate(Fit, S.U, S.V);
  double Sum = 0.0;
  for (int C = 0; C < 3; ++C) {
    const double D = S.Colour[C] - Model[C];
    Sum += D * D;
  }
  return std::sqrt(Sum);
}

void Solve(TBackdropFit &Fit, const std::vector<TSample> &Samples, const std::vector<char> &Keep) {
  Eigen::Matrix<double, 6, 6> Normal = Eigen::Matrix<double, 6, 6>::Zero();
  Eigen::Matrix<double, 6, 3> Right = Eigen::Matrix<double, 6, 3>::Zero();
  for (std::size_t I = 0; I < Samples.size(); ++I) {
    if (!Keep[I]) {
      continue;
    }
    const std::array<double, 6> T = Terms(Samples[I].U, Samples[I].V);
    const Eigen::Map<const Eigen::Matrix<double, 6, 1>> Row(T.data());
    Normal.selfadjointView<Eigen::Upper>().rankUpdate(Row);
    for (int C = 0; C < 3; ++C) {
      Right.col(C) += Row * static_cast<double>(Samples[I].Colour[C]);
    }
  }
  // A small ridge keeps the solve sound when the samples lie along a line or two.
  Normal += 1e-6 * Eigen::Matrix<double, 6, 6>::Identity() * std::max(1.0, Normal(0, 0));
  const Eigen::Matrix<double, 6, 3> Solution =
      Normal.selfadjointView<Eigen::Upper>().ldlt().solve(Right);
  for (int C = 0; C < 3; ++C) {
    for (int K = 0; K < 6; ++K) {
      Fit.Coefficients[C][K] = Solution(K, C);
    }
  }
}

// Scratch keeps its memory from one round to the next.
double Median(const std::vector<double> &Values, std::vector<double> &Scratch) {
  if (Values.empty()) {
    return 0.0;
  }
  Scratch.assign(Values.begin(), Values.end());
  const auto Middle = Scratch.begin() + static_cast<std::ptrdiff_t>(Scratch.size() / 2);
  std::nth_element(Scratch.begin(), Middle, Scratch.end());
  return *Middle;
}

std::vector<TSample> Collect(const QImage &Image, const QRect &Region, const TSampleMask &Usable) {
  const double Step = std::max(
      1.0, std::sqrt(static_cast<double>(Region.width()) * Region.height() / WantedSamples));
  const int IStep = std::max(1, static_cast<int>(std::lround(Step)));
  std::vector<TSample> Samples;
  for (int Y = Region.top(); Y <= Region.bottom(); Y += IStep) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = Region.left(); X <= Region.right(); X += IStep) {
      if (!Usable[static_cast<std::size_t>(Y) * Image.width() + X]) {
        continue;
      }
      const QRgb P = Line[X];
      Samples.push_back({static_cast<float>(Scaled(X, Region.left(), Region.width())),
                         static_cast<float>(Scaled(Y, Region.top(), Region.height())),
                         {static_cast<float>(qRed(P)), static_cast<float>(qGreen(P)),
                          static_cast<float>(qBlue(P))}});
    }
  }
  return Samples;
}

// Over the sampled backdrop only, from its darkest to its brightest percent: beside and below
// the person the fit is extrapolated.
double BrightnessRange(const TBackdropFit &Fit, const std::vector<TSample> &Samples) {
  std::vector<double> Brightness(Samples.size());
  for (std::size_t I = 0; I < Samples.size(); ++I) {
    const std::array<float, 3> C = Evaluate(Fit, Samples[I].U, Samples[I].V);
    Brightness[I] = (C[0] + C[1] + C[2]) / 3.0;
  }
  const auto Low = Brightness.begin() + static_cast<std::ptrdiff_t>(Brightness.size() / 100);
  const auto High = Brightness.begin() + static_cast<std::ptrdiff_t>(Brightness.size() * 99 / 100);
  std::nth_element(Brightness.begin(), Low, Brightness.end());
  const double Darkest = *Low;
  std::nth_element(Brightness.begin(), High, Brightness.end());
  return *High - Darkest;
}

} // namespace

double TBackdropFit::U(int X) const {
  return std::clamp(Scaled(X, Region.left(), Region.width()), -Reach, Reach);
}

TBackdropFit::TRow TBackdropFit::Row(int Y) const {
  const double V = std::clamp(Scaled(Y, Region.top(), Region.height()), -Reach, Reach);
  TRow Row{};
  for (int C = 0; C < 3; ++C) {
    const std::array<double, 6> &K = Coefficients[C];
    Row.Terms[C] = {K[0] + K[2] * V + K[5] * V * V, K[1] + K[4] * V, K[3]};
  }
  return Row;
}

TBackdropFit FitBackdrop(const QImage &Image, const QRect &Region, const TSampleMask &Usable) {
  TBackdropFit Fit;
  Fit.Region = Region.intersected(Image.rect());
  if (Fit.Region.isEmpty()) {
    return Fit;
  }
  const std::vector<TSample> Samples = Collect(Image, Fit.Region, Usable);
  Fit.Samples = static_cast<int>(Samples.size());
  if (Samples.size() < 6) {
    return Fit;
  }
  std::vector<char> Keep(Samples.size(), 1);
  std::vector<double> Distances(Samples.size());
  std::vector<double> Scratch;
  for (int Round = 0; Round < Rounds; ++Round) {
    Solve(Fit, Samples, Keep);
    for (std::size_t I = 0; I < Samples.size(); ++I) {
      Distances[I] = Distance(Fit, Samples[I]);
    }
    const double Limit = std::max(KeepMedians * Median(Distances, Scratch), KeepFloor);
    for (std::size_t I = 0; I < Samples.size(); ++I) {
      Keep[I] = Distances[I] < Limit;
    }
  }
  Fit.Noise = Median(Distances, Scratch) * MedianToSigma;
  const double Outlier = std::max(OutlierSigmas * Fit.Noise, OutlierFloor);
  const auto Far = std::count_if(Distances.begin(), Distances.end(),
                                 [Outlier](double D) { return D > Outlier; });
  Fit.OutlierShare = static_cast<double>(Far) / static_cast<double>(Samples.size());
  Fit.Range = BrightnessRange(Fit, Samples);
  return Fit;
}

bool IsPlain(const TBackdropFit &Fit) {
  return Fit.Samples >= 6 && Fit.Noise <= MaxNoise && Fit.OutlierShare <= MaxOutlierShare &&
         Fit.Range <= MaxRange;
}

} // namespace quadrel
