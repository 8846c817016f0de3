// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How large a picture's baseline JPEG file is at each quality, estimated without encoding it: the
// DCT of a sample of its 16 x 16 MCUs, counted in bits under each quality's quantizer and the
// typical Huffman tables, as a save encodes it (YCbCr, chroma halved both ways).

#include <QImage>
#include <array>
#include <vector>

namespace quadrel {

// The example quantization tables libjpeg scales by the quality, in natural order (ITU-T T.81,
// Annex K, tables K.1 and K.2).
extern const std::array<int, 64> LuminanceTable;
extern const std::array<int, 64> ChrominanceTable;

// Step I of Table at Quality 1..100, as jpeg_quality_scaling and jpeg_add_quant_table (baseline)
// compute it.
int QuantizerStep(const std::array<int, 64> &Table, int I, int Quality);

struct TDctCoefficient {
  int Position; // in zigzag order; 0 starts a block, -1 gives the DC it is coded against
  float Value;  // the DC's value, an AC coefficient's magnitude
};

class TSizeEstimate {
public:
  // Reads about SampledMcus of Picture's 16 x 16 squares, spread over it; all of a small one.
  explicit TSizeEstimate(const QImage &Picture, int SampledMcus = 40);

  // The whole file's bytes at Quality 1..100: within 8 % on the test crops (2 % with every MCU
  // read), and off by nearly the same factor at neighbouring qualities.
  double Bytes(int Quality) const;

private:
  struct TComponent {
    // Those of each block that step 1 does not round to 0 (and every DC), in coding order.
    std::vector<TDctCoefficient> Coefficients;
    bool Chroma = false;
  };
  void AppendMcu(const QImage &Rgb, int Left, int Top, const std::array<float, 3> &Before);
  double Bits(const TComponent &Component, int Quality) const;

  std::array<TComponent, 3> FComponents;
  double FScale = 0; // all MCUs over the sampled ones
};

} // namespace quadrel
