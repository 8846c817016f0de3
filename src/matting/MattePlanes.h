// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole-image passes the matte is built from, on planes of one value per pixel, row by row. They
// keep few planes of their own: on a photo's view, fresh memory costs more than the passes.

#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

namespace quadrel {

using TMask = std::vector<unsigned char>;

// The pixels reachable from Seeds through Passable (seeds count as passable), 8-connected.
TMask Reach(const TMask &Seeds, const TMask &Passable, int Width, int Height);
// The pixels of Wall and those it encloses: what cannot be reached from the image's border
// without crossing it, 4-connected.
TMask Enclosed(const TMask &Wall, int Width, int Height);

// Chamfer distances (1 and sqrt 2, in fixed point) on one plane that every call reuses.
class TChamfer {
public:
  TChamfer(int Width, int Height);
  int Height() const { return FHeight; }
  // 1 where a pixel whose Mask is Value lies within Limit, those pixels included.
  TMask Near(const TMask &Mask, unsigned char Value, double Limit);
  // The same with a limit for each row.
  TMask Near(const TMask &Mask, unsigned char Value, const std::vector<double> &RowLimits);

private:
  void Measure(const TMask &Mask, unsigned char Value);

  int FWidth;
  int FHeight;
  std::vector<std::int32_t> FPlane;
};

// Sums of the colours (R, G, B) and the count of the Chosen pixels of an image.
using TChosenSum = std::array<std::uint32_t, 4>;

// The sums over the box of one radius around each pixel, a row at a time from the top, on a
// few rows of memory.
class TBoxRows {
public:
  TBoxRows(const QImage &Image, const TMask &Chosen, int Radius);
  // The next row's sums, one per pixel: row 0 on the first call.
  const std::vector<TChosenSum> &Next();

private:
  void AddRow(int Y, bool Add);

  const QImage &FImage;
  const TMask &FChosen;
  int FRadius;
  int FRow = 0;
  std::vector<TChosenSum> FColumns; // per column, over the rows of the box
  std::vector<TChosenSum> FSums;
};

// The sums over any box, coarsely: over the cells of a grid that the box touches.
class TCoarseSums {
public:
  TCoarseSums(const QImage &Image, const TMask &Chosen, int Cell);
  // The mean colour over the cells the box of this radius around (X, Y) touches, into Mean;
  // false (and black) when they hold no chosen pixel.
  bool MeanAround(int X, int Y, int Radius, float *Mean) const;

private:
  int FCell;
  int FColumns;
  int FRows;
  std::vector<std::array<std::uint64_t, 4>> FTable; // summed over cells above and to the left
};

// The sums over the box of this radius around (X, Y), pixel by pixel: for a few pixels.
TChosenSum BoxSum(const QImage &Image, const TMask &Chosen, int X, int Y, int Radius);

// The mean colour of a sum, into Mean; false (and black) when it counts no pixel.
bool MeanOf(const TChosenSum &Sum, float *Mean);

} // namespace quadrel
