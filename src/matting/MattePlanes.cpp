// SPDX-License-Identifier: GPL-3.0-or-later
#include "MattePlanes.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

// Spans of a row at a time: each pixel taken from the stack is widened left and right through
// what is open, and the rows above and below are looked at along the span (one pixel more on
// each side with diagonals). Every reached pixel lies in some widened span, so every open
// neighbour of one is reached.
template <class TOpen>
void Spread(TMask &Reached, std::vector<int> &Stack, TOpen Passable, int Width, int Height,
            bool Diagonals) {
  const auto Open = [&](int I) { return !Reached[I] && Passable(I); };
  while (!Stack.empty()) {
    const int I = Stack.back();
    Stack.pop_back();
    const int Y = I / Width;
    const int Row = Y * Width;
    int Left = I - Row;
    int Right = Left;
    while (Left > 0 && Open(Row + Left - 1)) {
      Reached[Row + --Left] = 1;
    }
    while (Right + 1 < Width && Open(Row + Right + 1)) {
      Reached[Row + ++Right] = 1;
    }
    const int From = Diagonals ? std::max(0, Left - 1) : Left;
    const int To = Diagonals ? std::min(Width - 1, Right + 1) : Right;
    for (const int NY : {Y - 1, Y + 1}) {
      if (NY < 0 || NY >= Height) {
        continue;
      }
      const int Next = NY * Width;
      // One seed per run of open pixels: it widens to the rest of the run itself.
      bool InRun = false;
      for (int X = From; X <= To; ++X) {
        if (!Open(Next + X)) {
          InRun = false;
        } else if (!InRun) {
          InRun = true;
          Reached[Next + X] = 1;
          Stack.push_back(Next + X);
        }
      }
    }
  }
}

// The chamfer's steps in fixed point: 1 and sqrt 2.
constexpr std::int32_t Unit = 1000;
constexpr std::int32_t Diagonal = 1414;
constexpr std::int32_t Far = 1 << 30;

// One row of a chamfer sweep: first what the row before (or after) gives, which is free of
// dependencies along the row, then along the row in the sweep's direction.
void SweepRow(std::int32_t *Row, const std::int32_t *Before, int Width, bool Forward) {
  if (Before != nullptr) {
    Row[0] = std::min(Row[0], Before[0] + Unit);
    if (Width > 1) {
      Row[0] = std::min(Row[0], Before[1] + Diagonal);
      Row[Width - 1] =
          std::min({Row[Width - 1], Before[Width - 1] + Unit, Before[Width - 2] + Diagonal});
    }
    for (int X = 1; X + 1 < Width; ++X) {
      const std::int32_t Side = std::min(Before[X - 1], Before[X + 1]) + Diagonal;
      Row[X] = std::min(std::min(Row[X], Before[X] + Unit), Side);
    }
  }
  if (Forward) {
    for (int X = 1; X < Width; ++X) {
      Row[X] = std::min(Row[X], Row[X - 1] + Unit);
    }
  } else {
    for (int X = Width - 2; X >= 0; --X) {
      Row[X] = std::min(Row[X], Row[X + 1] + Unit);
    }
  }
}

void Accumulate(TChosenSum &Sum, QRgb Pixel, bool Chosen) {
  // Without a branch: the mask is all ones for a chosen pixel.
  const std::uint32_t Take = 0u - static_cast<std::uint32_t>(Chosen);
  const std::uint32_t P = Pixel & Take;
  Sum[0] += (P >> 16) & 0xffu;
  Sum[1] += (P >> 8) & 0xffu;
  Sum[2] += P & 0xffu;
  Sum[3] += Take & 1u;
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
  Spread(
      Reached, Stack, [&](int I) { return Passable[I] != 0; }, Width, Height, true);
  return Reached;
}

TMask Enclosed(const TMask &Wall, int Width, int Height) {
  TMask Outside(Wall.size(), 0);
  std::vector<int> Stack;
  const auto Seed = [&](int X, int Y) {
    const int I = Y * Width + X;
    if (!Wall[I] && !Outside[I]) {
      Outside[I] = 1;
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
  Spread(
      Outside, Stack, [&](int I) { return Wall[I] == 0; }, Width, Height, false);
  for (unsigned char &P : Outside) {
    P = !P;
  }
  return Outside;
}

TChamfer::TChamfer(int Width, int Height)
    : FWidth(Width), FHeight(Height), FPlane(static_cast<std::size_t>(Width) * Height) {}

void TChamfer::Measure(const TMask &Mask, unsigned char Value) {
  for (std::size_t I = 0; I < FPlane.size(); ++I) {
    FPlane[I] = Mask[I] == Value ? 0 : Far;
  }
  const auto Row = [&](int Y) { return FPlane.data() + static_cast<std::size_t>(Y) * FWidth; };
  for (int Y = 0; Y < FHeight; ++Y) {
    SweepRow(Row(Y), Y > 0 ? Row(Y - 1) : nullptr, FWidth, true);
  }
  for (int Y = FHeight - 1; Y >= 0; --Y) {
    SweepRow(Row(Y), Y + 1 < FHeight ? Row(Y + 1) : nullptr, FWidth, false);
  }
}

TMask TChamfer::Near(const TMask &Mask, unsigned char Value, double Limit) {
  return Near(Mask, Value, std::vector<double>(static_cast<std::size_t>(FHeight), Limit));
}

TMask TChamfer::Near(const TMask &Mask, unsigned char Value, const std::vector<double> &RowLimits) {
  Measure(Mask, Value);
  TMask Result(FPlane.size());
  for (int Y = 0; Y < FHeight; ++Y) {
    const auto Within = static_cast<std::int32_t>(std::lround(RowLimits[Y] * Unit));
    const std::size_t Row = static_cast<std::size_t>(Y) * FWidth;
    for (int X = 0; X < FWidth; ++X) {
      Result[Row + X] = FPlane[Row + X] <= Within;
    }
  }
  return Result;
}

TBoxRows::TBoxRows(const QImage &Image, const TMask &Chosen, int Radius)
    : FImage(Image), FChosen(Chosen), FRadius(Radius),
      FColumns(static_cast<std::size_t>(Image.width()), TChosenSum{}),
      FSums(static_cast<std::size_t>(Image.width())) {
  for (int Y = 0; Y <= std::min(Radius, Image.height() - 1); ++Y) {
    AddRow(Y, true);
  }
}

void TBoxRows::AddRow(int Y, bool Add) {
  const auto *Line = reinterpret_cast<const QRgb *>(FImage.constScanLine(Y));
  const int Width = FImage.width();
  const unsigned char *Pick = FChosen.data() + static_cast<std::size_t>(Y) * Width;
  for (int X = 0; X < Width; ++X) {
    TChosenSum One{};
    Accumulate(One, Line[X], Pick[X] != 0);
    for (int C = 0; C < 4; ++C) {
      FColumns[X][C] = Add ? FColumns[X][C] + One[C] : FColumns[X][C] - One[C];
    }
  }
}

const std::vector<TChosenSum> &TBoxRows::Next() {
  const int Width = FImage.width();
  TChosenSum Run{};
  for (int X = 0; X <= std::min(FRadius, Width - 1); ++X) {
    for (int C = 0; C < 4; ++C) {
      Run[C] += FColumns[X][C];
    }
  }
  // The box slides right: a column comes in on its right and one leaves on its left, while
  // there are such columns.
  const auto Slide = [&](int From, int To, bool Enter, bool Leave) {
    for (int X = From; X < To; ++X) {
      FSums[X] = Run;
      for (int C = 0; C < 4; ++C) {
        Run[C] +=
            (Enter ? FColumns[X + FRadius + 1][C] : 0u) - (Leave ? FColumns[X - FRadius][C] : 0u);
      }
    }
  };
  const int Enters = std::max(0, Width - FRadius - 1); // X + Radius + 1 < Width below this
  const int Leaves = std::min(Width, FRadius);         // X - Radius >= 0 from this
  Slide(0, std::min(Enters, Leaves), true, false);
  Slide(std::min(Enters, Leaves), Leaves, false, false);
  Slide(Leaves, Enters, true, true);
  Slide(std::max(Enters, Leaves), Width, false, true);
  // The box moves down a row for the next call.
  if (FRow + FRadius + 1 < FImage.height()) {
    AddRow(FRow + FRadius + 1, true);
  }
  if (FRow - FRadius >= 0) {
    AddRow(FRow - FRadius, false);
  }
  ++FRow;
  return FSums;
}

TCoarseSums::TCoarseSums(const QImage &Image, const TMask &Chosen, int Cell)
    : FCell(std::max(1, Cell)), FColumns((Image.width() + FCell - 1) / FCell),
      FRows((Image.height() + FCell - 1) / FCell),
      FTable(static_cast<std::size_t>(FColumns + 1) * (FRows + 1)) {
  const std::size_t Stride = static_cast<std::size_t>(FColumns) + 1;
  std::vector<TChosenSum> Cells(static_cast<std::size_t>(FColumns) * FRows, TChosenSum{});
  const int Width = Image.width();
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    const unsigned char *Pick = Chosen.data() + static_cast<std::size_t>(Y) * Width;
    TChosenSum *Row = Cells.data() + static_cast<std::size_t>(Y / FCell) * FColumns;
    for (int Column = 0; Column < FColumns; ++Column) {
      for (int X = Column * FCell; X < std::min(Width, (Column + 1) * FCell); ++X) {
        Accumulate(Row[Column], Line[X], Pick[X] != 0);
      }
    }
  }
  for (int R = 0; R < FRows; ++R) {
    std::array<std::uint64_t, 4> Run{};
    for (int C = 0; C < FColumns; ++C) {
      for (int K = 0; K < 4; ++K) {
        Run[K] += Cells[static_cast<std::size_t>(R) * FColumns + C][K];
        FTable[(R + 1) * Stride + C + 1][K] = FTable[R * Stride + C + 1][K] + Run[K];
      }
    }
  }
}

bool TCoarseSums::MeanAround(int X, int Y, int Radius, float *Mean) const {
  const std::size_t Stride = static_cast<std::size_t>(FColumns) + 1;
  const auto Cut = [](int V, int High) { return static_cast<std::size_t>(std::clamp(V, 0, High)); };
  const std::size_t Left = Cut((X - Radius) / FCell, FColumns);
  const std::size_t Right = Cut((X + Radius) / FCell + 1, FColumns);
  const std::size_t Top = Cut((Y - Radius) / FCell, FRows);
  const std::size_t Bottom = Cut((Y + Radius) / FCell + 1, FRows);
  std::array<std::uint64_t, 4> Sum{};
  for (int K = 0; K < 4; ++K) {
    Sum[K] = FTable[Bottom * Stride + Right][K] - FTable[Top * Stride + Right][K] -
             FTable[Bottom * Stride + Left][K] + FTable[Top * Stride + Left][K];
  }
  for (int C = 0; C < 3; ++C) {
    Mean[C] = Sum[3] == 0 ? 0.0f : static_cast<float>(static_cast<double>(Sum[C]) / Sum[3]);
  }
  return Sum[3] != 0;
}

TChosenSum BoxSum(const QImage &Image, const TMask &Chosen, int X, int Y, int Radius) {
  TChosenSum Sum{};
  const int Width = Image.width();
  const int Right = std::min(Width - 1, X + Radius);
  const int Bottom = std::min(Image.height() - 1, Y + Radius);
  for (int Row = std::max(0, Y - Radius); Row <= Bottom; ++Row) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Row));
    const unsigned char *Pick = Chosen.data() + static_cast<std::size_t>(Row) * Width;
    for (int Column = std::max(0, X - Radius); Column <= Right; ++Column) {
      Accumulate(Sum, Line[Column], Pick[Column] != 0);
    }
  }
  return Sum;
}

bool MeanOf(const TChosenSum &Sum, float *Mean) {
  for (int C = 0; C < 3; ++C) {
    Mean[C] = Sum[3] == 0 ? 0.0f : static_cast<float>(Sum[C]) / static_cast<float>(Sum[3]);
  }
  return Sum[3] != 0;
}

} // namespace quadrel
