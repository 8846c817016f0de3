// SPDX-License-Identifier: GPL-3.0-or-later
#include "JfifDensity.h"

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

} // namespace

std::optional<double> JfifDensity(const QByteArray &Head) {
  if (Head.size() < 4 || Byte(Head, 0) != 0xFF || Byte(Head, 1) != 0xD8) {
    return std::nullopt;
  }
  qsizetype At = 2;
  while (At + 4 <= Head.size()) {
    if (Byte(Head, At) != 0xFF) {
      return std::nullopt;
    }
    const int Marker = Byte(Head, At + 1);
    if (Marker == 0xFF) {
      ++At; // fill bytes
      continue;
    }
    // The scan or the image's end: the header is over.
    if (Marker == 0xDA || Marker == 0xD9) {
      return std::nullopt;
    }
    const int Length = Word(Head, At + 2);
    if (Length < 2 || At + 2 + Length > Head.size()) {
      return std::nullopt;
    }
    if (Marker == 0xE0) {
      if (const std::optional<double> Dpi = FromApp0(Head, At + 4, Length - 2)) {
        return Dpi;
      }
    }
    At += 2 + Length;
  }
  return std::nullopt;
}

} // namespace quadrel
