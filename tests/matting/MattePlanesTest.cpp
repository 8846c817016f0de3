// SPDX-License-Identifier: GPL-3.0-or-later
// The plane passes against the slow ways they replace, on small random masks and images: every
// pixel, every size from one pixel to a few tens, radii beyond the image.
#include "MattePlanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

struct TPlaneCase {
  int Width;
  int Height;
  int Percent; // of pixels set in the masks
};

constexpr TPlaneCase Cases[] = {{1, 1, 50},   {1, 9, 50},   {9, 1, 50}, {13, 9, 35},
                                {40, 31, 55}, {40, 31, 70}, {64, 5, 45}};

class TRandom {
public:
  explicit TRandom(std::uint32_t Seed) : FState(Seed) {}
  std::uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }

private:
  std::uint32_t FState;
};

TMask RandomMask(const TPlaneCase &Case, std::uint32_t Seed) {
  TRandom Random(Seed);
  TMask Mask(static_cast<std::size_t>(Case.Width) * Case.Height);
  for (unsigned char &P : Mask) {
    P = static_cast<int>(Random.Next() % 100) < Case.Percent;
  }
  return Mask;
}

QImage RandomImage(const TPlaneCase &Case) {
  TRandom Random(99);
  QImage Image(Case.Width, Case.Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Case.Height; ++Y) {
    for (int X = 0; X < Case.Width; ++X) {
      Image.setPixel(X, Y, 0xff000000u | (Random.Next() & 0xffffffu));
    }
  }
  return Image;
}

// Breadth first, one pixel at a time.
TMask Flood(const std::deque<int> &Seeds, const TMask &Open, const TPlaneCase &Case,
            bool Diagonals) {
  TMask Reached(Open.size(), 0);
  std::deque<int> Queue;
  for (const int S : Seeds) {
    Reached[S] = 1;
    Queue.push_back(S);
  }
  while (!Queue.empty()) {
    const int I = Queue.front();
    Queue.pop_front();
    for (int DY = -1; DY <= 1; ++DY) {
      for (int DX = -1; DX <= 1; ++DX) {
        const int X = I % Case.Width + DX;
        const int Y = I / Case.Width + DY;
        const bool Step = (DX != 0 || DY != 0) && (Diagonals || DX == 0 || DY == 0);
        if (Step && X >= 0 && Y >= 0 && X < Case.Width && Y < Case.Height) {
          const int N = Y * Case.Width + X;
          if (!Reached[N] && Open[N]) {
            Reached[N] = 1;
            Queue.push_back(N);
          }
        }
      }
    }
  }
  return Reached;
}

std::string Name(const TPlaneCase &Case) {
  return std::to_string(Case.Width) + " x " + std::to_string(Case.Height) + ", " +
         std::to_string(Case.Percent) + " %";
}

TEST(MattePlanes, ReachAndEnclosedFindWhatAFloodFillFinds) {
  for (const TPlaneCase &Case : Cases) {
    const TMask Passable = RandomMask(Case, 7);
    const TMask SeedMask = RandomMask({Case.Width, Case.Height, 4}, 11);
    std::deque<int> Seeds;
    std::deque<int> Border;
    for (int I = 0; I < static_cast<int>(Passable.size()); ++I) {
      const int X = I % Case.Width;
      const int Y = I / Case.Width;
      if (SeedMask[I]) {
        Seeds.push_back(I);
      }
      if ((X == 0 || Y == 0 || X == Case.Width - 1 || Y == Case.Height - 1) && !Passable[I]) {
        Border.push_back(I);
      }
    }
    EXPECT_EQ(Reach(SeedMask, Passable, Case.Width, Case.Height),
              Flood(Seeds, Passable, Case, true))
        << Name(Case);
    // The wall is Passable; outside is what the border reaches around it.
    TMask Open(Passable.size());
    std::transform(Passable.begin(), Passable.end(), Open.begin(),
                   [](unsigned char P) { return !P; });
    TMask Inside = Flood(Border, Open, Case, false);
    for (unsigned char &P : Inside) {
      P = !P;
    }
    EXPECT_EQ(Enclosed(Passable, Case.Width, Case.Height), Inside) << Name(Case);
  }
}

TEST(MattePlanes, NearIsWithinTheChamferDistanceOfTheMask) {
  // Limits away from the distances steps of 1 and sqrt 2 can make; -1 gives each row its own.
  constexpr double Limits[] = {0.5, 1.2, 2.5, 4.3};
  for (const TPlaneCase &Case : Cases) {
    const TMask Mask = RandomMask({Case.Width, Case.Height, Case.Percent / 10}, 5);
    TChamfer Chamfer(Case.Width, Case.Height);
    std::vector<double> ByRow(static_cast<std::size_t>(Case.Height));
    for (int Y = 0; Y < Case.Height; ++Y) {
      ByRow[static_cast<std::size_t>(Y)] = Limits[(Y * 7) % 4];
    }
    for (const double Limit : {0.5, 1.2, 2.5, 4.3, -1.0}) {
      for (const unsigned char Value : {0, 1}) {
        const TMask Near =
            Limit < 0 ? Chamfer.Near(Mask, Value, ByRow) : Chamfer.Near(Mask, Value, Limit);
        for (int I = 0; I < static_cast<int>(Mask.size()); ++I) {
          const double Own = Limit < 0 ? ByRow[static_cast<std::size_t>(I / Case.Width)] : Limit;
          bool Within = false;
          for (int J = 0; J < static_cast<int>(Mask.size()) && !Within; ++J) {
            const int DX = std::abs(I % Case.Width - J % Case.Width);
            const int DY = std::abs(I / Case.Width - J / Case.Width);
            const double Steps = std::max(DX, DY) + (std::sqrt(2.0) - 1.0) * std::min(DX, DY);
            Within = Mask[J] == Value && Steps <= Own;
          }
          ASSERT_EQ(Near[I] != 0, Within)
              << Name(Case) << " limit " << Limit << " value " << int(Value) << " pixel " << I;
        }
      }
    }
  }
}

TEST(MattePlanes, BoxSumsRowByRowAndCoarseOnesAddUpTheChosenPixels) {
  for (const TPlaneCase &Case : Cases) {
    const QImage Image = RandomImage(Case);
    const TMask Chosen = RandomMask(Case, 3);
    for (const int Radius : {0, 1, 3, 50}) {
      TBoxRows Rows(Image, Chosen, Radius);
      for (int Y = 0; Y < Case.Height; ++Y) {
        const std::vector<TChosenSum> &Sums = Rows.Next();
        for (int X = 0; X < Case.Width; ++X) {
          ASSERT_EQ(Sums[X], BoxSum(Image, Chosen, X, Y, Radius))
              << Name(Case) << " radius " << Radius << " at " << X << ", " << Y;
        }
      }
    }
    // Cells of one pixel are the box itself; larger ones take in the cells it touches.
    for (const int Cell : {1, 4}) {
      const TCoarseSums Coarse(Image, Chosen, Cell);
      for (int Y = 0; Y < Case.Height; ++Y) {
        for (int X = 0; X < Case.Width; ++X) {
          const int Radius = 2;
          const int Left = (std::max(0, X - Radius) / Cell) * Cell;
          const int Top = (std::max(0, Y - Radius) / Cell) * Cell;
          const int Right = ((X + Radius) / Cell + 1) * Cell - 1;
          const int Bottom = ((Y + Radius) / Cell + 1) * Cell - 1;
          TChosenSum Sum{};
          for (int R = Top; R <= std::min(Bottom, Case.Height - 1); ++R) {
            for (int C = Left; C <= std::min(Right, Case.Width - 1); ++C) {
              const QRgb P = Image.pixel(C, R);
              const bool Take = Chosen[static_cast<std::size_t>(R) * Case.Width + C] != 0;
              Sum[0] += Take ? qRed(P) : 0;
              Sum[1] += Take ? qGreen(P) : 0;
              Sum[2] += Take ? qBlue(P) : 0;
              Sum[3] += Take;
            }
          }
          float Want[3];
          float Got[3];
          ASSERT_EQ(Coarse.MeanAround(X, Y, Radius, Got), MeanOf(Sum, Want))
              << Name(Case) << " cell " << Cell;
          for (int K = 0; K < 3; ++K) {
            ASSERT_NEAR(Got[K], Want[K], 1e-3) << Name(Case) << " cell " << Cell;
          }
        }
      }
    }
  }
}

} // namespace
} // namespace quadrel
