// SPDX-License-Identifier: GPL-3.0-or-later
#include "MattePlanes.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

void Spread(TMask &Reached, std::vector<int> &Stack, const TMask &Passable, int Width, int Height,
            bool Diagonals) {
  static constexpr int DX[] = {1, -1, 0, 0, 1, 1, -1, -1};
  static constexpr int DY[] = {0, 0, 1, -1, 1, -1, 1, -1};
  const int Ways = Diagonals ? 8 : 4;
  while (!Stack.empty()) {
    const int I = Stack.back();
    Stack.pop_back();
    const int X = I % Width;
    const int Y = I / Width;
    for (int K = 0; K < Ways; ++K) {
      const int NX = X + DX[K];
      const int NY = Y + DY[K];
      if (NX < 0 || NY < 0 || NX >= Width || NY >= Height) {
        continue;
      }
      const int N = NY * Width + NX;
      if (!Reached[N] && Passable[N]) {
        Reached[N] = 1;
        Stack.push_back(N);
      }
    }
  }
}

// A running box sum of the given radius along each row, then down the columns a row at a time.
void BoxSum(std::vector<float> &Plane, int Width, int Height, int Radius) {
  std::vector<double> Line(static_cast<std::size_t>(Width));
  for (int Y = 0; Y < Height; ++Y) {
    float *Row = Plane.data() + static_cast<std::size_t>(Y) * Width;
    double Sum = 0.0;
    for (int X = 0; X <= std::min(Radius, Width - 1); ++X) {
      Sum += Row[X];
    }
    for (int X = 0; X < Width; ++X) {
      Line[X] = Sum;
      if (X + Radius + 1 < Width) {
        Sum += Row[X + Radius + 1];
      }
      if (X - Radius >= 0) {
        Sum -= Row[X - Radius];
      }
    }
    std::copy(Line.begin(), Line.end(), Row);
  }
  std::vector<double> Column(static_cast<std::size_t>(Width), 0.0);
  const auto RowAt = [&](int Y) { return Plane.data() + static_cast<std::size_t>(Y) * Width; };
  for (int Y = 0; Y <= std::min(Radius, Height - 1); ++Y) {
    for (int X = 0; X < Width; ++X) {
      Column[X] += RowAt(Y)[X];
    }
  }
  std::vector<float> Result(Plane.size());
  for (int Y = 0; Y < Height; ++Y) {
    float *Out = Result.data() + static_cast<std::size_t>(Y) * Width;
    for (int X = 0; X < Width; ++X) {
      Out[X] = static_cast<float>(Column[X]);
    }
    if (Y + Radius + 1 < Height) {
      const float *In = RowAt(Y + Radius + 1);
      for (int X = 0; X < Width; ++X) {
        Column[X] += In[X];
      }
    }
    if (Y - Radius >= 0) {
      const float *In = RowAt(Y - Radius);
      for (int X = 0; X < Width; ++X) {
        Column[X] -= In[X];
      }
    }
  }
  Plane.swap(Result);
}

} // namespace

TMask Reach(const TMask &Seeds, const TMask &Passable, int Width, int Height) {
  TMask Reached(Seeds.size(), 0);
  std::vector<int> Stack;
  for (std::size_t I = 0; I < Seeds.size(); ++I) {
    if (Seeds[I]) {
      Reached[I] = 1;
      Stack.push_back(static_cast<int>(I));
    }
  }
  Spread(Reached, Stack, Passable, Width, Height, true);
  return Reached;
}

TMask ReachFromBorder(const TMask &Passable, int Width, int Height) {
  TMask Reached(Passable.size(), 0);
  std::vector<int> Stack;
  const auto Seed = [&](int X, int Y) {
    const int I = Y * Width + X;
    if (Passable[I] && !Reached[I]) {
      Reached[I] = 1;
      Stack.push_back(I);
    }
  };
  for (int X = 0; X < Width; ++X) {
    Seed(X, 0);
    Seed(X, Height - 1);
  }
  for (int Y = 0; Y < Height; ++Y) {
    Seed(0, Y);
    Seed(Width - 1, Y);
  }
  Spread(Reached, Stack, Passable, Width, Height, false);
  return Reached;
}

std::vector<float> DistanceTo(const TMask &Target, int Width, int Height) {
  constexpr float Far = 1e9f;
  constexpr float Diagonal = 1.41421356f;
  std::vector<float> D(Target.size());
  for (std::size_t I = 0; I < Target.size(); ++I) {
    D[I] = Target[I] ? 0.0f : Far;
  }
  const auto At = [&](int X, int Y) -> float & {
    return D[static_cast<std::size_t>(Y) * Width + X];
  };
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      float &V = At(X, Y);
      if (X > 0)
        V = std::min(V, At(X - 1, Y) + 1.0f);
      if (Y > 0) {
        V = std::min(V, At(X, Y - 1) + 1.0f);
        if (X > 0)
          V = std::min(V, At(X - 1, Y - 1) + Diagonal);
        if (X + 1 < Width)
          V = std::min(V, At(X + 1, Y - 1) + Diagonal);
      }
    }
  }
  for (int Y = Height - 1; Y >= 0; --Y) {
    for (int X = Width - 1; X >= 0; --X) {
      float &V = At(X, Y);
      if (X + 1 < Width)
        V = std::min(V, At(X + 1, Y) + 1.0f);
      if (Y + 1 < Height) {
        V = std::min(V, At(X, Y + 1) + 1.0f);
        if (X + 1 < Width)
          V = std::min(V, At(X + 1, Y + 1) + Diagonal);
        if (X > 0)
          V = std::min(V, At(X - 1, Y + 1) + Diagonal);
      }
    }
  }
  return D;
}

void ChosenMean(const QImage &Image, const TMask &Chosen, int Radius, std::vector<float> &Mean,
                std::vector<float> &Weight) {
  const int Width = Image.width();
  const int Height = Image.height();
  const std::size_t Count = static_cast<std::size_t>(Width) * Height;
  std::vector<float> Planes[3];
  for (auto &P : Planes) {
    P.assign(Count, 0.0f);
  }
  Weight.assign(Count, 0.0f);
  for (int Y = 0; Y < Height; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Width + X;
      if (Chosen[I]) {
        Planes[0][I] = static_cast<float>(qRed(Line[X]));
        Planes[1][I] = static_cast<float>(qGreen(Line[X]));
        Planes[2][I] = static_cast<float>(qBlue(Line[X]));
        Weight[I] = 1.0f;
      }
    }
  }
  for (auto &P : Planes) {
    BoxSum(P, Width, Height, Radius);
  }
  BoxSum(Weight, Width, Height, Radius);
  Mean.assign(3 * Count, 0.0f);
  for (std::size_t I = 0; I < Count; ++I) {
    if (Weight[I] > 0.5f) {
      for (int C = 0; C < 3; ++C) {
        Mean[3 * I + C] = Planes[C][I] / Weight[I];
      }
    }
  }
}

} // namespace quadrel
