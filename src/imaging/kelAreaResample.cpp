// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelAreaResample.h"

#include <algorithm>
#include <cstring>

namespace quadrel {

TAreaPlan::TAxis::TAxis(int In, int Out)
    : First(static_cast<std::size_t>(Out)), Last(static_cast<std::size_t>(Out)) {
  // Output sample I covers the input span [I * In / Out, (I + 1) * In / Out); in units of 1/Out
  // of an input sample the boundaries are whole numbers.
  for (int I = 0; I < Out; ++I) {
    const std::int64_t Low = std::int64_t{I} * In;
    First[static_cast<std::size_t>(I)] = static_cast<int>(Low / Out);
    Last[static_cast<std::size_t>(I)] = static_cast<int>((Low + In - 1) / Out);
    Span =
        std::max(Span, Last[static_cast<std::size_t>(I)] - First[static_cast<std::size_t>(I)] + 1);
  }
  Weights.assign(static_cast<std::size_t>(Out) * static_cast<std::size_t>(Span), 0.0F);
  for (int I = 0; I < Out; ++I) {
    const auto U = static_cast<std::size_t>(I);
    const std::int64_t Low = std::int64_t{I} * In;
    const std::int64_t High = Low + In;
    float *const Weight = Weights.data() + U * static_cast<std::size_t>(Span);
    for (int J = First[U]; J <= Last[U]; ++J) {
      const std::int64_t Overlap =
          std::min(High, std::int64_t{J + 1} * Out) - std::max(Low, std::int64_t{J} * Out);
      Weight[J - First[U]] = static_cast<float>(Overlap) / static_cast<float>(In);
    }
  }
}

TAreaPlan::TAreaPlan(int InWidth, int InHeight, const TRowTarget &Target, TPixelBytes Layout)
    : FTarget(Target), FLayout(Layout), FInWidth(InWidth), FInHeight(InHeight),
      FColumns(InWidth, static_cast<int>(Target.Width)),
      FRows(InHeight, static_cast<int>(Target.Height)) {}

TAreaResampler::TAreaResampler(const TAreaPlan &Plan)
    : FPlan(Plan), FInput(static_cast<std::size_t>(Plan.FInWidth + Plan.FColumns.Span), TSamples{}),
      FSpread(static_cast<std::size_t>(Plan.FTarget.Width)) {
  FSums[0].assign(FSpread.size(), TSamples{});
  FSums[1].assign(FSpread.size(), TSamples{});
}

void TAreaResampler::Begin(std::int64_t RowFrom, std::int64_t RowTo) {
  FNextRow = RowFrom;
  FRowTo = RowTo;
  // Sums are zeroed as their rows are written; a band left unfinished leaves them dirty.
  std::fill(FSums[0].begin(), FSums[0].end(), TSamples{});
  std::fill(FSums[1].begin(), FSums[1].end(), TSamples{});
}

bool TAreaResampler::AddRow(int J, const uchar *Pixels) {
  if (FNextRow >= FRowTo || J < FPlan.FirstRow(FNextRow)) {
    return FNextRow < FRowTo;
  }
  if (FPlan.FLayout.Size == 4) {
    Widen<4>(Pixels);
  } else {
    Widen<3>(Pixels);
  }
  switch (FPlan.FColumns.Span) {
  case 1:
    SpreadColumns<1>();
    break;
  case 2:
    SpreadColumns<2>();
    break;
  case 3:
    SpreadColumns<3>();
    break;
  case 4:
    SpreadColumns<4>();
    break;
  default:
    SpreadColumns<0>();
    break;
  }
  const TAreaPlan::TAxis &Rows = FPlan.FRows;
  const auto From = static_cast<std::size_t>(FPlan.FTarget.ColFrom);
  const auto To = static_cast<std::size_t>(FPlan.FTarget.ColTo);
  // An input row is at most one output row high, so it reaches this row and the next only.
  for (std::int64_t I = FNextRow; I <= FNextRow + 1 && I < FRowTo; ++I) {
    const auto U = static_cast<std::size_t>(I);
    if (J < Rows.First[U] || J > Rows.Last[U]) {
      continue;
    }
    const float Weight = Rows.Weights[U * static_cast<std::size_t>(Rows.Span) +
                                      static_cast<std::size_t>(J - Rows.First[U])];
    TSamples *const Sum = FSums[U & 1].data();
    const TSamples *const Spread = FSpread.data();
    for (std::size_t X = From; X < To; ++X) {
      Sum[X] += Weight * Spread[X];
    }
  }
  if (J == FPlan.LastRow(FNextRow)) {
    std::vector<TSamples> &Sum = FSums[static_cast<std::size_t>(FNextRow) & 1];
    if (FPlan.FLayout.Size == 4) {
      Emit<4>(FNextRow, Sum.data());
    } else {
      Emit<3>(FNextRow, Sum.data());
    }
    std::fill(Sum.begin(), Sum.end(), TSamples{});
    ++FNextRow;
  }
  return FNextRow < FRowTo;
}

// The pixel size fixed at compile time, so that a pixel moves in one load or store.
template <int Size> void TAreaResampler::Widen(const uchar *Pixels) {
  TSamples *const Input = FInput.data();
  const int Width = FPlan.FInWidth;
  for (int X = 0; X < Width; ++X, Pixels += Size) {
    TBytes Bytes = {};
    std::memcpy(&Bytes, Pixels, Size);
    Input[X] = __builtin_convertvector(Bytes, TSamples);
  }
}

// With the span fixed at compile time the sum of each output is a straight run of multiplies;
// Span 0 takes it from the weights.
template <int Span> void TAreaResampler::SpreadColumns() {
  const int Count = Span > 0 ? Span : FPlan.FColumns.Span;
  const TSamples *const Input = FInput.data();
  const float *const Weights = FPlan.FColumns.Weights.data();
  const int *const First = FPlan.FColumns.First.data();
  TSamples *const Spread = FSpread.data();
  const std::int64_t To = FPlan.FTarget.ColTo;
  for (std::int64_t X = FPlan.FTarget.ColFrom; X < To; ++X) {
    const TSamples *const In = Input + First[X];
    const float *const Weight = Weights + X * Count;
    TSamples Sum = {};
    for (int K = 0; K < Count; ++K) {
      Sum += Weight[K] * In[K];
    }
    Spread[X] = Sum;
  }
}

template <int Size> void TAreaResampler::Emit(std::int64_t Row, const TSamples *Sum) const {
  const TRowTarget &Target = FPlan.FTarget;
  uchar *Out = Target.Bits + (Target.DestY + Row) * Target.BytesPerLine +
               (Target.DestX + Target.ColFrom) * Size;
  // Opaque in the fourth byte, by a mask: a byte stored into the pixel would stall its load.
  TBytes Opaque = {};
  if (FPlan.FLayout.Alpha >= 0) {
    Opaque[FPlan.FLayout.Alpha] = 255;
  }
  const TSamples Half = {0.5F, 0.5F, 0.5F, 0.5F};
  const TSamples Top = {255.0F, 255.0F, 255.0F, 255.0F};
  const std::int64_t To = Target.ColTo;
  for (std::int64_t X = Target.ColFrom; X < To; ++X, Out += Size) {
    const TSamples Rounded = Sum[X] + Half;
    // As std::min(Rounded, 255) lane by lane, then cut towards zero like a cast.
    const TSamples Clamped = Top < Rounded ? Top : Rounded;
    const TBytes Bytes =
        __builtin_convertvector(__builtin_convertvector(Clamped, TWords), TBytes) | Opaque;
    std::memcpy(Out, &Bytes, Size);
  }
}

} // namespace quadrel
