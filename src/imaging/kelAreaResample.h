// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace quadrel {

// Byte offsets of a 24- or 32-bit pixel's colours; Alpha -1 without a fourth byte.
struct TPixelBytes {
  int Size;
  int Red;
  int Green;
  int Blue;
  int Alpha;
};

// Where the averaged picture goes: the rectangle Dest of an image whose pixels start at Bits.
// The rectangle may reach outside the image; only the visible rows and columns are written.
struct TRowTarget {
  uchar *Bits;
  std::int64_t BytesPerLine;
  std::int64_t DestX;
  std::int64_t DestY;
  std::int64_t Width;
  std::int64_t Height;
  // The visible part, in destination pixels.
  std::int64_t ColFrom;
  std::int64_t ColTo;
  std::int64_t RowFrom;
  std::int64_t RowTo;
};

// How a picture shrinks by area averaging: each output pixel is the mean of the input area it
// covers, each input pixel counting by its share of that area. Shared, unchanged, by every
// resampler that writes a part of the same destination.
class TAreaPlan {
public:
  // The input is at least the destination's size on both axes. Throws std::bad_alloc.
  TAreaPlan(int InWidth, int InHeight, const TRowTarget &Target, TPixelBytes Layout);

  const TRowTarget &Target() const { return FTarget; }
  const TPixelBytes &Layout() const { return FLayout; }
  int InWidth() const { return FInWidth; }
  int InHeight() const { return FInHeight; }
  // The input rows destination row I is made of.
  int FirstRow(std::int64_t I) const { return FRows.First[static_cast<std::size_t>(I)]; }
  int LastRow(std::int64_t I) const { return FRows.Last[static_cast<std::size_t>(I)]; }

private:
  friend class TAreaResampler;

  // Weights along one axis, Span per output, the short runs padded with zero weights: those add
  // nothing to a sum of non-negative samples, so every sum stays the same to the bit.
  struct TAxis {
    std::vector<int> First;
    std::vector<int> Last;
    std::vector<float> Weights;
    int Span = 0;

    TAxis(int In, int Out);
  };

  TRowTarget FTarget;
  TPixelBytes FLayout;
  int FInWidth;
  int FInHeight;
  TAxis FColumns;
  TAxis FRows;
};

// Writes the destination rows of a band while the input rows arrive one at a time, so memory
// follows one output row and a few input rows, never the picture. Bands written by separate
// resamplers give the same pixels as one resampler over all rows.
class TAreaResampler {
public:
  explicit TAreaResampler(const TAreaPlan &Plan); // throws std::bad_alloc

  // Starts the destination rows [RowFrom, RowTo), within the visible ones.
  void Begin(std::int64_t RowFrom, std::int64_t RowTo);
  // Input row J, taken in order; rows before the band's first are passed over. False once the
  // band's last row is written.
  bool AddRow(int J, const uchar *Pixels);
  // The first row of the band not yet written.
  std::int64_t NextRow() const { return FNextRow; }

private:
  // The four samples of one pixel in the order of its bytes; lanes past its size stay zero.
  using TSamples = float __attribute__((vector_size(16)));
  using TWords = std::int32_t __attribute__((vector_size(16)));
  using TBytes = uchar __attribute__((vector_size(4)));

  template <int Size> void Widen(const uchar *Pixels);
  template <int Span> void SpreadColumns();
  template <int Size> void Emit(std::int64_t Row, const TSamples *Sum) const;

  const TAreaPlan &FPlan;
  std::vector<TSamples> FInput;  // the row as floats, Span zero pixels after it
  std::vector<TSamples> FSpread; // the row averaged across
  std::vector<TSamples> FSums[2];
  std::int64_t FNextRow = 0;
  std::int64_t FRowTo = 0;
};

} // namespace quadrel
