// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeEstimate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace quadrel {

const std::array<int, 64> LuminanceTable = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const std::array<int, 64> ChrominanceTable = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

int QuantizerStep(const std::array<int, 64> &Table, int I, int Quality) {
  const int Scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
  return std::clamp((Table[static_cast<std::size_t>(I)] * Scale + 50) / 100, 1, 255);
}

namespace {

// The natural position of each zigzag position (ITU-T T.81, figure A.6).
constexpr std::array<int, 64> Zigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Code lengths of the typical Huffman tables a baseline save uses (ITU-T T.81, Annex K.3): the
// count of codes of each length 1..16, then the symbols in order of their codes.
struct THuffmanTable {
  std::array<int, 16> Counts;
  std::vector<int> Symbols; // those of the lengths before 16; all others are 16 bits long
};

const THuffmanTable LuminanceDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const THuffmanTable ChrominanceDc = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const THuffmanTable LuminanceAc = {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125},
                                   {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31,
                                    0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32,
                                    0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
                                    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82}};
const THuffmanTable ChrominanceAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 119},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
     0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
     0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1}};

std::array<int, 256> CodeLengths(const THuffmanTable &Table) {
  std::array<int, 256> Lengths;
  Lengths.fill(16);
  std::size_t Next = 0;
  for (int Length = 1; Length < 16; ++Length) {
    for (int I = 0; I < Table.Counts[static_cast<std::size_t>(Length - 1)]; ++I) {
      Lengths[static_cast<std::size_t>(Table.Symbols[Next++])] = Length;
    }
  }
  return Lengths;
}

// Bits a symbol costs with the value bits that follow it (for AC symbols, the low nibble).
struct TCodeBits {
  std::array<int, 256> Dc;
  std::array<int, 256> Ac;
};

TCodeBits CodeBits(const THuffmanTable &Dc, const THuffmanTable &Ac) {
  TCodeBits Result{CodeLengths(Dc), CodeLengths(Ac)};
  for (std::size_t Symbol = 0; Symbol < 256; ++Symbol) {
    Result.Dc[Symbol] += static_cast<int>(Symbol);
    Result.Ac[Symbol] += static_cast<int>(Symbol & 15);
  }
  return Result;
}

const TCodeBits &CodeBitsOf(bool Chroma) {
  static const TCodeBits Luminance = CodeBits(LuminanceDc, LuminanceAc);
  static const TCodeBits Chrominance = CodeBits(ChrominanceDc, ChrominanceAc);
  return Chroma ? Chrominance : Luminance;
}

// The bits a value's magnitude takes after its Huffman code (its category, T.81 F.1.2.1).
int Category(int Magnitude) {
  return static_cast<int>(std::bit_width(static_cast<unsigned>(Magnitude)));
}

// A baseline file's markers: SOI, JFIF APP0, two DQT, SOF0, four DHT of the typical tables,
// SOS and EOI, as a save writes them.
constexpr double HeaderBytes = 2 + 18 + 2 * 69 + 19 + (4 * 21 + 2 * 12 + 2 * 162) + 14 + 2;

// Eight lines of eight samples: the first index runs along a line, the second across the lines.
using TLanes = std::array<std::array<float, 8>, 8>;

// The 8-point DCT of T.81 A.3.3 along each of the eight lines, scaled so that the 2-D transform
// of columns then rows is the standard's F(u, v); split into even and odd halves, the lines side
// by side so that the compiler takes several at once.
TLanes Dct8(const TLanes &In) {
  // cos(k pi / 16) / 2 for k = 1..7, and the DC's sqrt(2) / 4.
  constexpr float C1 = 0.49039264F;
  constexpr float C2 = 0.46193977F;
  constexpr float C3 = 0.41573481F;
  constexpr float C4 = 0.35355339F;
  constexpr float C5 = 0.27778512F;
  constexpr float C6 = 0.19134172F;
  constexpr float C7 = 0.09754516F;
  constexpr float Dc = 0.35355339F;
  TLanes Out;
  for (std::size_t L = 0; L < 8; ++L) {
    const float A0 = In[0][L] + In[7][L];
    const float A1 = In[1][L] + In[6][L];
    const float A2 = In[2][L] + In[5][L];
    const float A3 = In[3][L] + In[4][L];
    const float B0 = In[0][L] - In[7][L];
    const float B1 = In[1][L] - In[6][L];
    const float B2 = In[2][L] - In[5][L];
    const float B3 = In[3][L] - In[4][L];
    const float E0 = A0 + A3;
    const float E1 = A1 + A2;
    const float E2 = A0 - A3;
    const float E3 = A1 - A2;
    Out[0][L] = Dc * (E0 + E1);
    Out[4][L] = C4 * (E0 - E1);
    Out[2][L] = C2 * E2 + C6 * E3;
    Out[6][L] = C6 * E2 - C2 * E3;
    Out[1][L] = C1 * B0 + C3 * B1 + C5 * B2 + C7 * B3;
    Out[3][L] = C3 * B0 - C7 * B1 - C1 * B2 - C5 * B3;
    Out[5][L] = C5 * B0 - C1 * B1 + C7 * B2 + C3 * B3;
    Out[7][L] = C7 * B0 - C5 * B1 + C3 * B2 - C1 * B3;
  }
  return Out;
}

// Keeps the DC of an 8 x 8 block of samples (row by row) and the magnitudes of its AC
// coefficients that are not 0 even at step 1.
void AppendBlock(const TLanes &Samples, std::vector<TDctCoefficient> &Out) {
  const TLanes Vertical = Dct8(Samples); // [v][x]
  TLanes Across;
  for (std::size_t V = 0; V < 8; ++V) {
    for (std::size_t X = 0; X < 8; ++X) {
      Across[X][V] = Vertical[V][X];
    }
  }
  const TLanes Frequencies = Dct8(Across); // [u][v]
  // Each value written and kept or overwritten, without a branch on it.
  std::array<TDctCoefficient, 64> Kept;
  Kept[0] = {0, Frequencies[0][0]};
  std::size_t Count = 1;
  for (std::size_t K = 1; K < 64; ++K) {
    const std::size_t Natural = static_cast<std::size_t>(Zigzag[K]);
    const float Value = std::abs(Frequencies[Natural % 8][Natural / 8]);
    Kept[Count] = {static_cast<int>(K), Value};
    Count += Value >= 0.5F ? 1 : 0;
  }
  Out.insert(Out.end(), Kept.begin(), Kept.begin() + static_cast<std::ptrdiff_t>(Count));
}

// JFIF's colour conversion (ITU-T T.871, 7) in 16-bit fixed point, level-shifted and rounded to
// whole samples as the encoder's are; chroma from the sums of 2 x 2 squares, as halving both ways
// keeps their means.
constexpr int Fix = 1 << 16;
constexpr int Scaled(double Factor) {
  return static_cast<int>(Factor * Fix + 0.5);
}

int LumaOf(const uchar *Pixel) {
  return ((Scaled(0.299) * Pixel[0] + Scaled(0.587) * Pixel[1] + Scaled(0.114) * Pixel[2] +
           Fix / 2) >>
          16) -
         128;
}

std::pair<int, int> ChromaOf(int R, int G, int B) {
  // Sums of four: two more bits to shift away.
  return {(-Scaled(0.168736) * R - Scaled(0.331264) * G + Scaled(0.5) * B + 2 * Fix) >> 18,
          (Scaled(0.5) * R - Scaled(0.418688) * G - Scaled(0.081312) * B + 2 * Fix) >> 18};
}

// The 16 x 16 pixels of the MCU at (Left, Top), edges repeated as the encoder pads a picture to
// whole MCUs.
class TMcuPixels {
public:
  TMcuPixels(const QImage &Rgb, int Left, int Top) {
    for (int I = 0; I < 16; ++I) {
      FRows[static_cast<std::size_t>(I)] = Rgb.constScanLine(std::min(Top + I, Rgb.height() - 1));
      FOffsets[static_cast<std::size_t>(I)] = 3 * std::min(Left + I, Rgb.width() - 1);
    }
  }
  const uchar *At(int X, int Y) const {
    return FRows[static_cast<std::size_t>(Y)] + FOffsets[static_cast<std::size_t>(X)];
  }

private:
  std::array<const uchar *, 16> FRows;
  std::array<int, 16> FOffsets;
};

// The DCs of an MCU that the next MCU's are coded against: its last luma block's and its chroma
// blocks', from a 4 x 4 grid of its samples (a DC is 8 times a block's mean).
std::array<float, 3> LastDcs(const TMcuPixels &Pixels) {
  std::array<int, 3> Sums{};
  for (int Down = 0; Down < 16; Down += 4) {
    for (int Across = 0; Across < 16; Across += 4) {
      Sums[0] += LumaOf(Pixels.At(8 + Across / 2, 8 + Down / 2));
      std::array<int, 3> Square{};
      for (const auto &[X, Y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const uchar *Pixel = Pixels.At(Across + X, Down + Y);
        for (std::size_t C = 0; C < 3; ++C) {
          Square[C] += Pixel[C];
        }
      }
      const auto [Cb, Cr] = ChromaOf(Square[0], Square[1], Square[2]);
      Sums[1] += Cb;
      Sums[2] += Cr;
    }
  }
  return {Sums[0] / 2.0F, Sums[1] / 2.0F, Sums[2] / 2.0F};
}

} // namespace

TSizeEstimate::TSizeEstimate(const QImage &Picture, int SampledMcus) {
  FComponents[1].Chroma = true;
  FComponents[2].Chroma = true;
  const QImage Rgb = Picture.format() == QImage::Format_RGB888
                         ? Picture
                         : Picture.convertToFormat(QImage::Format_RGB888);
  const int Width = Rgb.width();
  const int Height = Rgb.height();
  const int Columns = (Width + 15) / 16;
  const int Rows = (Height + 15) / 16;
  // One MCU from each stretch of the MCUs in coding order, at a place that wanders along it, so
  // that no column or row pattern of the picture lines up with the sample.
  const int Total = Columns * Rows;
  if (Total == 0) {
    return;
  }
  const int Sampled = std::clamp(SampledMcus, 1, Total);
  const double Stretch = static_cast<double>(Total) / Sampled;
  for (TComponent &Component : FComponents) {
    Component.Coefficients.reserve(
        static_cast<std::size_t>(64 * (Component.Chroma ? 1 : 4) * Sampled));
  }
  for (int I = 0; I < Sampled; ++I) {
    const double Wander = std::fmod(I * std::numbers::phi, 1.0);
    const int Mcu = std::min(Total - 1, static_cast<int>((I + Wander) * Stretch));
    // Each component's DC is coded as the change from the block before it, in the MCU before.
    const std::array<float, 3> Before =
        Mcu > 0 ? LastDcs(TMcuPixels(Rgb, 16 * ((Mcu - 1) % Columns), 16 * ((Mcu - 1) / Columns)))
                : std::array<float, 3>{};
    AppendMcu(Rgb, 16 * (Mcu % Columns), 16 * (Mcu / Columns), Before);
  }
  FScale = Stretch;
}

void TSizeEstimate::AppendMcu(const QImage &Rgb, int Left, int Top,
                              const std::array<float, 3> &Before) {
  const TMcuPixels Pixels(Rgb, Left, Top);
  std::array<TLanes, 6> Blocks;   // four luma blocks, Cb, Cr
  std::array<int, 3 * 64> Sums{}; // RGB over each 2 x 2 square
  for (int Y = 0; Y < 16; ++Y) {
    for (int X = 0; X < 16; ++X) {
      const uchar *Pixel = Pixels.At(X, Y);
      Blocks[static_cast<std::size_t>(Y / 8 * 2 + X / 8)][static_cast<std::size_t>(Y % 8)]
            [static_cast<std::size_t>(X % 8)] = static_cast<float>(LumaOf(Pixel));
      int *Sum = Sums.data() + 3 * (Y / 2 * 8 + X / 2);
      Sum[0] += Pixel[0];
      Sum[1] += Pixel[1];
      Sum[2] += Pixel[2];
    }
  }
  for (std::size_t I = 0; I < 64; ++I) {
    const auto [Cb, Cr] = ChromaOf(Sums[3 * I], Sums[3 * I + 1], Sums[3 * I + 2]);
    Blocks[4][I / 8][I % 8] = static_cast<float>(Cb);
    Blocks[5][I / 8][I % 8] = static_cast<float>(Cr);
  }
  for (std::size_t Block = 0; Block < 6; ++Block) {
    const std::size_t Component = std::max<std::size_t>(Block, 3) - 3;
    if (Block == 0 || Block >= 4) {
      FComponents[Component].Coefficients.push_back({-1, Before[Component]});
    }
    AppendBlock(Blocks[Block], FComponents[Component].Coefficients);
  }
}

double TSizeEstimate::Bits(const TComponent &Component, int Quality) const {
  const std::array<int, 64> &Table = Component.Chroma ? ChrominanceTable : LuminanceTable;
  const TCodeBits &Costs = CodeBitsOf(Component.Chroma);
  std::array<float, 64> Reciprocal{};
  for (std::size_t K = 0; K < 64; ++K) {
    Reciprocal[K] = 1.0F / static_cast<float>(QuantizerStep(Table, Zigzag[K], Quality));
  }
  long long Bits = 0;
  int Previous = 0;
  int Last = 63; // the position of the block's last coefficient coded; none open yet
  for (const TDctCoefficient &Coefficient : Component.Coefficients) {
    if (Coefficient.Position < 0) {
      const float Scaled = Coefficient.Value * Reciprocal[0];
      Previous = static_cast<int>(Scaled + (Scaled < 0 ? -0.5F : 0.5F));
      continue;
    }
    if (Coefficient.Position == 0) {
      if (Last != 63) {
        Bits += Costs.Ac[0x00]; // end of block
      }
      const float Scaled = Coefficient.Value * Reciprocal[0];
      const int Dc = static_cast<int>(Scaled + (Scaled < 0 ? -0.5F : 0.5F));
      Bits += Costs.Dc[static_cast<std::size_t>(std::min(Category(std::abs(Dc - Previous)), 11))];
      Previous = Dc;
      Last = 0;
      continue;
    }
    // Without branches on the value: half the coefficients kept round to 0 at a middle quality,
    // and which half is not to be foreseen.
    const int Magnitude = static_cast<int>(
        Coefficient.Value * Reciprocal[static_cast<std::size_t>(Coefficient.Position)] + 0.5F);
    const int Run = Coefficient.Position - Last - 1;
    const int Symbol = (Run & 15) << 4 | std::min(Category(Magnitude), 10);
    const int Cost = (Run >> 4) * Costs.Ac[0xf0] + Costs.Ac[static_cast<std::size_t>(Symbol)];
    Bits += Magnitude != 0 ? Cost : 0;
    Last = Magnitude != 0 ? Coefficient.Position : Last;
  }
  if (Last != 63) {
    Bits += Costs.Ac[0x00];
  }
  return static_cast<double>(Bits);
}

double TSizeEstimate::Bytes(int Quality) const {
  double Sum = 0;
  for (const TComponent &Component : FComponents) {
    Sum += Bits(Component, Quality);
  }
  return HeaderBytes + Sum / 8 * FScale;
}

} // namespace quadrel
