// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatteScenes.h"

#include "FaceRegion.h"
#include "MattePlanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quadrel::test {

namespace {

using TColour = std::array<float, 3>;

// A small generator of our own, so the scenes are the same with every standard library.
class TNoise {
public:
  explicit TNoise(std::uint64_t Seed) : FState(Seed) {}
  double Uniform() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(FState >> 11) / 9007199254740992.0;
  }
  double Gauss() {
    const double U = std::max(Uniform(), 1e-12);
    return std::sqrt(-2.0 * std::log(U)) * std::cos(6.283185307179586 * Uniform());
  }

private:
  std::uint64_t FState;
};

struct TEllipse {
  double CX, CY, RX, RY;
  // Signed distance in pixels, negative inside; first order, good near the outline.
  double Distance(double X, double Y) const {
    const double U = (X - CX) / RX;
    const double V = (Y - CY) / RY;
    const double G = std::sqrt(U * U + V * V);
    const double GX = U / RX / std::max(G, 1e-9);
    const double GY = V / RY / std::max(G, 1e-9);
    return (G - 1.0) / std::max(std::hypot(GX, GY), 1e-9);
  }
};

struct TLayout {
  TEllipse Face, Hair, Body;
  double NeckHalf, NeckTop, NeckBottom;
};

TLayout Layout(int W, int H) {
  const double CX = W / 2.0;
  return {{CX, 0.40 * H, 0.085 * H, 0.11 * H},
          {CX, 0.34 * H, 0.115 * H, 0.125 * H},
          {CX, 0.92 * H, 0.34 * H, 0.32 * H},
          0.045 * H,
          0.45 * H,
          0.64 * H};
}

double Cover(double SignedDistance, double Soft) {
  return std::clamp(0.5 - SignedDistance / Soft, 0.0, 1.0);
}

TColour Textured(TColour Base, double X, double Y, double Scale, TNoise &Noise) {
  const double Pattern = 14.0 * std::sin(X / Scale) * std::cos(Y / (1.7 * Scale)) +
                         8.0 * std::sin((X + 2.0 * Y) / (0.31 * Scale));
  for (float &C : Base) {
    C = static_cast<float>(std::clamp(C + Pattern + 3.0 * Noise.Gauss(), 0.0, 255.0));
  }
  return Base;
}

TColour Backdrop(TBackdropKind Kind, double X, double Y, int W, int H) {
  const double U = X / W - 0.5;
  const double V = Y / H - 0.5;
  switch (Kind) {
  case TBackdropKind::White:
    return {236.f, 236.f, 232.f};
  case TBackdropKind::GreyGradient: {
    const float G = static_cast<float>(150.0 + 36.0 * U);
    return {G, G, G + 4.f};
  }
  case TBackdropKind::BlueVignette: {
    const float F = static_cast<float>(1.0 - 0.5 * (U * U + V * V));
    return {170.f * F, 200.f * F, 232.f * F};
  }
  case TBackdropKind::StrongGradient: {
    const float G = static_cast<float>(140.0 + 200.0 * V);
    return {G, G * 0.95f, G * 0.9f};
  }
  case TBackdropKind::Flag: {
    if (U < -0.05 && V < 0.0 && std::fmod(std::abs(X - 7.0 * Y), 0.06 * H) > 0.045 * H) {
      return {40.f, 50.f, 120.f};
    }
    return (static_cast<int>(Y / (H / 13.0)) % 2) ? TColour{200.f, 30.f, 45.f}
                                                  : TColour{240.f, 240.f, 240.f};
  }
  case TBackdropKind::Bookcase: {
    const int Shelf = static_cast<int>(Y / (0.2 * H));
    const int Book = static_cast<int>((X + Shelf * 37.0) / (0.025 * W));
    if (std::fmod(Y, 0.2 * H) < 0.02 * H) {
      return {90.f, 60.f, 35.f};
    }
    const unsigned Hash = static_cast<unsigned>(Book * 2654435761u + Shelf * 40503u);
    return {static_cast<float>(Hash % 200 + 30), static_cast<float>((Hash >> 8) % 200 + 30),
            static_cast<float>((Hash >> 16) % 200 + 30)};
  }
  }
  return {};
}

// Strands leave the hair's outline over its upper half, each a bent polyline.
void DrawStrands(const TLayout &L, int W, int H, std::vector<float> &Strand) {
  TNoise Noise(7);
  const double Widths[] = {1.0, 1.5, 2.0, 3.0};
  for (int S = 0; S < 48; ++S) {
    const double Angle = 3.14159265 * (1.05 + 0.9 * Noise.Uniform());
    const double Width = Widths[S % 4];
    const double Length = (0.02 + 0.05 * Noise.Uniform()) * H;
    const double Bend = (Noise.Uniform() - 0.5) * 1.2;
    double X = L.Hair.CX + 0.97 * L.Hair.RX * std::cos(Angle);
    double Y = L.Hair.CY + 0.97 * L.Hair.RY * std::sin(Angle);
    const int Steps = 24;
    for (int K = 0; K < Steps; ++K) {
      const double A = Angle + Bend * K / Steps;
      const double NX = X + Length / Steps * std::cos(A);
      const double NY = Y + Length / Steps * std::sin(A);
      const int X0 = std::max(0, static_cast<int>(std::min(X, NX) - Width - 2));
      const int X1 = std::min(W - 1, static_cast<int>(std::max(X, NX) + Width + 2));
      const int Y0 = std::max(0, static_cast<int>(std::min(Y, NY) - Width - 2));
      const int Y1 = std::min(H - 1, static_cast<int>(std::max(Y, NY) + Width + 2));
      const double DX = NX - X, DY = NY - Y, Len2 = DX * DX + DY * DY;
      for (int PY = Y0; PY <= Y1; ++PY) {
        for (int PX = X0; PX <= X1; ++PX) {
          const double T = std::clamp(((PX + 0.5 - X) * DX + (PY + 0.5 - Y) * DY) / Len2, 0.0, 1.0);
          const double D = std::hypot(PX + 0.5 - X - T * DX, PY + 0.5 - Y - T * DY);
          float &A2 = Strand[static_cast<std::size_t>(PY) * W + PX];
          A2 = std::max(A2, static_cast<float>(std::clamp(Width / 2.0 + 0.5 - D, 0.0, 1.0)));
        }
      }
      X = NX;
      Y = NY;
    }
  }
}

} // namespace

TMatteScene MakeScene(int W, int H, TBackdropKind Kind) {
  const TLayout L = Layout(W, H);
  TMatteScene Scene;
  Scene.Photo = QImage(W, H, QImage::Format_RGB32);
  Scene.Foreground = QImage(W, H, QImage::Format_RGB32);
  Scene.Alpha.assign(static_cast<std::size_t>(W) * H, 0.0f);
  std::vector<float> Strand(Scene.Alpha.size(), 0.0f);
  DrawStrands(L, W, H, Strand);
  TNoise Noise(1234 + static_cast<int>(Kind));
  const double Soft = std::max(1.0, H / 640.0); // the hair's edge spreads over 2-6 px
  const double Texture = H / 90.0;
  for (int Y = 0; Y < H; ++Y) {
    auto *Photo = reinterpret_cast<QRgb *>(Scene.Photo.scanLine(Y));
    auto *Fore = reinterpret_cast<QRgb *>(Scene.Foreground.scanLine(Y));
    for (int X = 0; X < W; ++X) {
      const double PX = X + 0.5, PY = Y + 0.5;
      const bool Neck =
          std::abs(PX - L.Face.CX) < L.NeckHalf && PY > L.NeckTop && PY < L.NeckBottom;
      const double Skin = std::max(Cover(L.Face.Distance(PX, PY), 1.0), Neck ? 1.0 : 0.0);
      const double Hair = Cover(L.Hair.Distance(PX, PY), 2.5 * Soft);
      const double Body = Cover(L.Body.Distance(PX, PY), 1.0);
      const std::size_t I = static_cast<std::size_t>(Y) * W + X;
      const double Solid = std::max({Skin, Hair, Body});
      const double Alpha = 1.0 - (1.0 - Solid) * (1.0 - Strand[I]);
      TColour F = Body >= std::max(Skin, Hair) && Body > 0.0
                      ? Textured({45.f, 60.f, 95.f}, PX, PY, Texture, Noise)
                  : Skin >= Hair && Skin > 0.0
                      ? Textured({222.f, 172.f, 142.f}, PX, PY, Texture * 3, Noise)
                      : Textured({70.f, 45.f, 32.f}, PX, PY, Texture / 3, Noise);
      TColour B = Backdrop(Kind, PX, PY, W, H);
      int Out[3];
      for (int C = 0; C < 3; ++C) {
        B[C] = static_cast<float>(B[C] + 3.0 * Noise.Gauss());
        Out[C] =
            std::clamp(static_cast<int>(std::lround(Alpha * F[C] + (1.0 - Alpha) * B[C])), 0, 255);
      }
      Scene.Alpha[I] = static_cast<float>(Alpha);
      Photo[X] = qRgb(Out[0], Out[1], Out[2]);
      Fore[X] = qRgb(static_cast<int>(F[0]), static_cast<int>(F[1]), static_cast<int>(F[2]));
    }
  }
  for (int K = 0; K < 24; ++K) {
    const double A = 6.283185307 * K / 24;
    Scene.FacePoints.emplace_back(L.Face.CX + 0.9 * L.Face.RX * std::cos(A),
                                  L.Face.CY + 0.9 * L.Face.RY * std::sin(A));
  }
  const int CropHeight = static_cast<int>(0.48 * H);
  const int CropWidth = CropHeight * 358 / 441;
  Scene.CropArea = QRect(W / 2 - CropWidth / 2, static_cast<int>(0.17 * H), CropWidth, CropHeight);
  return Scene;
}

TMatteScore Score(const TMatteScene &Scene, const TMatte &Matte, QRgb Colour) {
  TMatteScore Score;
  const int W = Scene.Photo.width(), H = Scene.Photo.height();
  TMask Person(Scene.Alpha.size());
  for (std::size_t I = 0; I < Person.size(); ++I) {
    Person[I] = Scene.Alpha[I] > 0.0f;
  }
  const TMask Near = TChamfer(W, H).Near(Person, 1, 3.0);
  const QRect Crop = Scene.CropArea.intersected(Scene.Photo.rect());
  double Photo = 0.0, InCrop = 0.0, Band = 0.0, Composite = 0.0;
  long BandCount = 0;
  for (int Y = 0; Y < H; ++Y) {
    const auto *P = reinterpret_cast<const QRgb *>(Scene.Photo.constScanLine(Y));
    const auto *F = reinterpret_cast<const QRgb *>(Scene.Foreground.constScanLine(Y));
    const auto *C = reinterpret_cast<const QRgb *>(Matte.Composite.constScanLine(Y));
    for (int X = 0; X < W; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * W + X;
      const double A = Scene.Alpha[I];
      const double E = std::abs(Matte.Alpha[I] - A);
      Photo += E;
      if (Crop.contains(X, Y)) {
        InCrop += E;
      }
      if (Matte.Trimap[I] == tmUnknown || (A > 0.0 && A < 1.0)) {
        Band += E;
        ++BandCount;
      }
      const int Exact[3] = {
          static_cast<int>(std::lround(A * qRed(F[X]) + (1 - A) * qRed(Colour))),
          static_cast<int>(std::lround(A * qGreen(F[X]) + (1 - A) * qGreen(Colour))),
          static_cast<int>(std::lround(A * qBlue(F[X]) + (1 - A) * qBlue(Colour)))};
      const int Got[3] = {qRed(C[X]), qGreen(C[X]), qBlue(C[X])};
      const int Old[3] = {qRed(P[X]), qGreen(P[X]), qBlue(P[X])};
      double ToOld = 0.0, ToNew = 0.0;
      const int New[3] = {qRed(Colour), qGreen(Colour), qBlue(Colour)};
      for (int K = 0; K < 3; ++K) {
        Composite += std::abs(Got[K] - Exact[K]);
        ToOld += (Got[K] - Old[K]) * (Got[K] - Old[K]);
        ToNew += (Got[K] - New[K]) * (Got[K] - New[K]);
      }
      if (!Near[I] && ToOld < ToNew) {
        ++Score.StrayPixels;
      }
    }
  }
  Score.PhotoError = Photo / static_cast<double>(Scene.Alpha.size());
  Score.CropError =
      Crop.isEmpty() ? 0.0 : InCrop / (static_cast<double>(Crop.width()) * Crop.height());
  Score.BandError = BandCount ? Band / static_cast<double>(BandCount) : 0.0;
  Score.CompositeError = Composite / (3.0 * static_cast<double>(Scene.Alpha.size()));
  return Score;
}

TOutline Outline(const QImage &Photo, const TMatte &Matte, const std::vector<QPointF> &FacePoints) {
  TOutline Ring;
  const int W = Photo.width();
  const int H = Photo.height();
  const std::vector<unsigned char> Face = TFaceRegion(FacePoints).Inside(Photo.size());
  for (int Y = 1; Y + 1 < H; ++Y) {
    for (int X = 1; X + 1 < W; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * W + X;
      const auto Out = [&](std::size_t J) { return Matte.Alpha[J] <= 0.0f; };
      if (Matte.Alpha[I] <= 0.0f || Face[I] ||
          !(Out(I - 1) || Out(I + 1) || Out(I - W) || Out(I + W))) {
        continue;
      }
      ++Ring.Pixels;
      Ring.Kept += Matte.Composite.pixel(X, Y) == Photo.pixel(X, Y);
    }
  }
  return Ring;
}

} // namespace quadrel::test
