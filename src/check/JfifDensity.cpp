// SPDX-License-Identifier: GPL-3.0-or-later
#include "JfifDensity.h"

#include <algorithm>
#include <cstdlib>

namespace quadrel {

namespace {

int Byte(const QByteArray &Data, qsizetype At) {
  return static_cast<unsigned char>(Data[At]);
}

int Word(const QByteArray &Data, qsizetype At) {
  return Byte(Data, At) << 8 | Byte(Data, At + 1);
}

// JFIF 1.02: APP0, "JFIF\0", version (2 bytes), units, Xdensity, Ydensity.
std::optional<double> FromApp0(const QByteArray &Data, qsizetype Start, int Length) {
  if (Length < 14 || Data.mid(Start, 5) != QByteArray("JFIF\0", 5)) {
    return std::nullopt;
  }
  const int Units = Byte(Data, Start + 7);
  const int X = Word(Data, Start + 8);
  if (Units == 1) {
    return X;
  }
  if (Units == 2) {
    return X * 2.54;
  }
  return std::nullopt;
}

// IJG's luminance table (ITU-T T.81 Annex K.1), in natural order, and the zigzag order DQT
// segments store tables in.
constexpr int BaseLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                   58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                   22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                   77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                   103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int NaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The quality whose IJG scaling of the base table comes nearest Table (natural order).
int NearestQuality(const int (&Table)[64]) {
  int Best = 1;
  long BestMiss = -1;
  for (int Quality = 1; Quality <= 100; ++Quality) {
    const int Scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
    long Miss = 0;
    for (int I = 0; I < 64; ++I) {
      const int Scaled = std::clamp((BaseLuminance[I] * Scale + 50) / 100, 1, 255);
      Miss += std::abs(Scaled - Table[I]);
    }
    if (BestMiss < 0 || Miss < BestMiss) {
      Best = Quality;
      BestMiss = Miss;
    }
  }
  return Best;
}

// Calls Segment(Marker, Start, Length) for each segment before the scan, Start past the length
// word; stops when it returns true or the header breaks off.
template <class TSegment> void EachSegment(const QByteArray &Head, const TSegment &Segment) {
  if (Head.size() < 4 || Byte(Head, 0) != 0xFF || Byte(Head, 1) != 0xD8) {
    return;
  }
  qsizetype At = 2;
  while (At + 4 <= Head.size()) {
    if (Byte(Head, At) != 0xFF) {
      return;
    }
    const int Marker = Byte(Head, At + 1);
    if (Marker == 0xFF) {
      ++At; // fill bytes
      continue;
    }
    // The scan or the image's end: the header is over.
    if (Marker == 0xDA || Marker == 0xD9) {
      return;
    }
    const int Length = Word(Head, At + 2);
    if (Length < 2 || At + 2 + Length > Head.size()) {
      return;
    }
    if (Segment(Marker, At + 4, Length - 2)) {
      return;
    }
    At += 2 + Length;
  }
}

} // namespace

std::optional<double> JfifDensity(const QByteArray &Head) {
  std::optional<double> Found;
  EachSegment(Head, [&](int Marker, qsizetype Start, int Length) {
    if (Marker == 0xE0) {
      Found = FromApp0(Head, Start, Length);
    }
    return Found.has_value();
  });
  return Found;
}

std::optional<int> JpegQuality(const QByteArray &Head) {
  std::optional<int> Found;
  EachSegment(Head, [&](int Marker, qsizetype Start, int Length) {
    if (Marker != 0xDB) {
      return false;
    }
    // One or more tables: precision and id in a byte, then 64 values of 1 or 2 bytes.
    for (qsizetype At = Start; At < Start + Length;) {
      const int Precision = Byte(Head, At) >> 4;
      const int Id = Byte(Head, At) & 15;
      const int Size = Precision == 0 ? 64 : 128;
      if (At + 1 + Size > Start + Length) {
        return true;
      }
      if (Id == 0) {
        int Table[64];
        for (int K = 0; K < 64; ++K) {
          Table[NaturalOrder[K]] =
              Precision == 0 ? Byte(Head, At + 1 + K) : Word(Head, At + 1 + 2 * K);
        }
        Found = NearestQuality(Table);
        return true;
      }
      At += 1 + Size;
    }
    return false;
  });
  return Found;
}

} // namespace quadrel
