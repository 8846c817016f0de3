// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelexif.h"

#include <cstdint>
#include <cstring>

namespace quadrel {

namespace {

constexpr unsigned char ExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;
constexpr std::size_t EntrySize = 12;

// The TIFF block behind the signature, read in the byte order its header names.
class TTiff {
public:
  TTiff(const unsigned char *Data, std::size_t Size) : FData(Data), FSize(Size) {}

  bool ReadOrder() {
    if (FSize < 8) {
      return false;
    }
    if (FData[0] == 'I' && FData[1] == 'I') {
      FBigEndian = false;
    } else if (FData[0] == 'M' && FData[1] == 'M') {
      FBigEndian = true;
    } else {
      return false;
    }
    return U16(2) == 42;
  }

  // Callers check that Offset + 2 (or + 4) is inside.
  std::uint16_t U16(std::size_t Offset) const {
    const unsigned A = FData[Offset];
    const unsigned B = FData[Offset + 1];
    return static_cast<std::uint16_t>(FBigEndian ? (A << 8) | B : (B << 8) | A);
  }
  std::uint32_t U32(std::size_t Offset) const {
    const std::uint32_t High = U16(Offset);
    const std::uint32_t Low = U16(Offset + 2);
    return FBigEndian ? (High << 16) | Low : (Low << 16) | High;
  }

  bool Holds(std::size_t Offset, std::size_t Length) const {
    return Offset <= FSize && Length <= FSize - Offset;
  }

private:
  const unsigned char *FData;
  std::size_t FSize;
  bool FBigEndian = false;
};

} // namespace

int ExifOrientation(const unsigned char *Data, std::size_t Size) {
  if (Size < sizeof ExifSignature || std::memcmp(Data, ExifSignature, sizeof ExifSignature) != 0) {
    return 0;
  }
  TTiff Tiff(Data + sizeof ExifSignature, Size - sizeof ExifSignature);
  if (!Tiff.ReadOrder()) {
    return 0;
  }
  const std::size_t Directory = Tiff.U32(4);
  if (!Tiff.Holds(Directory, 2)) {
    return 0;
  }
  const std::size_t Count = Tiff.U16(Directory);
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t Entry = Directory + 2 + I * EntrySize;
    if (!Tiff.Holds(Entry, EntrySize)) {
      return 0;
    }
    if (Tiff.U16(Entry) != OrientationTag) {
      continue;
    }
    // A SHORT's value sits in the first two bytes of the entry's value field.
    if (Tiff.U16(Entry + 2) != ShortType || Tiff.U32(Entry + 4) != 1) {
      return 0;
    }
    const int Value = Tiff.U16(Entry + 8);
    return Value >= 1 && Value <= 8 ? Value : 0;
  }
  return 0;
}

} // namespace quadrel
