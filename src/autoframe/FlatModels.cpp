// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlatModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace quadrel {

namespace {

constexpr std::array<char, 8> Magic = {'Q', 'D', 'R', 'L', 'F', 'L', 'A', 'T'};
constexpr std::uint32_t Format = 1;
constexpr std::uint32_t ByteOrderMark = 0x01020304;
constexpr std::size_t HeaderBytes = 128;
constexpr std::size_t HashBytes = 32; // SHA-256
// Far above any landmark model dlib ships, low enough that the layout's sizes cannot overflow.
constexpr std::uint32_t MaxCount = 1u << 16;

struct THeader {
  std::array<char, 8> Magic;
  std::uint32_t Format;
  std::uint32_t ByteOrder;
  std::uint32_t Producer;
  std::uint32_t Unused;
  TFlatShape Shape;
  std::int64_t SourceSize;
  std::int64_t SourceModifiedNs;
  std::array<std::uint8_t, HashBytes> SourceHash;
  std::uint64_t PayloadSum;
  std::uint64_t HeaderSum; // of the bytes before it
};
static_assert(std::is_trivially_copyable_v<THeader> && sizeof(THeader) <= HeaderBytes);

// Fletcher's sum over 64-bit words: every flipped bit and every swap of two words shows, at
// the speed of reading the memory, which a cryptographic hash of 65 MB would not keep up with.
std::uint64_t Checksum(const std::byte *Data, std::size_t Size) {
  std::uint64_t A = 0;
  std::uint64_t B = 0;
  std::size_t I = 0;
  for (; I + 8 <= Size; I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Data + I, 8);
    A += Word;
    B += A;
  }
  for (; I < Size; ++I) {
    A += std::to_integer<std::uint64_t>(Data[I]);
    B += A;
  }
  return A ^ (B * 0x9E3779B97F4A7C15ull);
}

std::uint64_t HeaderSumOf(const THeader &Header) {
  return Checksum(reinterpret_cast<const std::byte *>(&Header), offsetof(THeader, HeaderSum));
}

std::size_t Aligned(std::size_t Offset) {
  return (Offset + 63) / 64 * 64;
}

bool Plausible(const TFlatShape &Shape) {
  const std::uint32_t Counts[] = {Shape.Parts, Shape.Cascades, Shape.Trees, Shape.Splits,
                                  Shape.Pixels};
  return std::all_of(std::begin(Counts), std::end(Counts),
                     [](std::uint32_t N) { return N > 0 && N <= MaxCount; }) &&
         std::has_single_bit(Shape.Splits + 1u) && Shape.DetectorBytes <= (1u << 30);
}

// dlib indexes its pixel and shape arrays with these unchecked.
bool IndicesInRange(const std::byte *Data, const TFlatShape &Shape, const TFlatLayout &Layout) {
  const std::size_t Splits = std::size_t(Shape.Cascades) * Shape.Trees * Shape.Splits;
  for (std::size_t I = 0; I < Splits; ++I) {
    TFlatSplit Split;
    std::memcpy(&Split, Data + Layout.Splits + I * sizeof(TFlatSplit), sizeof Split);
    if (Split.Idx1 >= Shape.Pixels || Split.Idx2 >= Shape.Pixels) {
      return false;
    }
  }
  const std::size_t Anchors = std::size_t(Shape.Cascades) * Shape.Pixels;
  for (std::size_t I = 0; I < Anchors; ++I) {
    std::uint32_t Anchor;
    std::memcpy(&Anchor, Data + Layout.Anchors + I * sizeof Anchor, sizeof Anchor);
    if (Anchor >= Shape.Parts) {
      return false;
    }
  }
  return true;
}

THeader HeaderOf(const std::byte *Data) {
  THeader Header;
  std::memcpy(&Header, Data, sizeof Header);
  return Header;
}

} // namespace

TFlatLayout::TFlatLayout(const TFlatShape &Shape) {
  const std::size_t Trees = std::size_t(Shape.Cascades) * Shape.Trees;
  const std::size_t ShapeFloats = 2 * std::size_t(Shape.Parts);
  const std::size_t Pixels = std::size_t(Shape.Cascades) * Shape.Pixels;
  InitialShape = HeaderBytes;
  Splits = Aligned(InitialShape + ShapeFloats * sizeof(float));
  Leaves = Aligned(Splits + Trees * Shape.Splits * sizeof(TFlatSplit));
  Anchors = Aligned(Leaves + Trees * (Shape.Splits + 1) * ShapeFloats * sizeof(float));
  Deltas = Aligned(Anchors + Pixels * sizeof(std::uint32_t));
  Detector = Aligned(Deltas + Pixels * 2 * sizeof(float));
  Total = Aligned(Detector + Shape.DetectorBytes);
}

std::optional<TSourceStamp> StampOf(const QString &Path) {
  struct stat Status;
  if (stat(QFile::encodeName(Path).constData(), &Status) != 0 || !S_ISREG(Status.st_mode)) {
    return std::nullopt;
  }
  return TSourceStamp{Status.st_size,
                      std::int64_t(Status.st_mtim.tv_sec) * 1'000'000'000 + Status.st_mtim.tv_nsec};
}

TFlatModelFile::TFlatModelFile(const QString &FlatPath, const TSourceStamp &Source,
                               std::uint32_t Producer)
    : FProducer(Producer) {
  const int Fd = open(QFile::encodeName(FlatPath).constData(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    return;
  }
  struct stat Status;
  if (fstat(Fd, &Status) != 0 || !S_ISREG(Status.st_mode) ||
      std::size_t(Status.st_size) < HeaderBytes) {
    close(Fd);
    FState = TFlatState::Damaged;
    return;
  }
  FSize = std::size_t(Status.st_size);
  // Populated up front: one call instead of a fault for each page the copy touches.
  void *Mapped = mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Fd, 0);
  close(Fd);
  if (Mapped == MAP_FAILED) {
    FSize = 0;
    FState = TFlatState::Damaged;
    return;
  }
  FData = static_cast<const std::byte *>(Mapped);
  FState = Check(Source, Producer);
}

TFlatModelFile::~TFlatModelFile() {
  if (FData != nullptr) {
    munmap(const_cast<std::byte *>(FData), FSize);
  }
}

TFlatState TFlatModelFile::Check(const TSourceStamp &Source, std::uint32_t Producer) {
  const THeader Header = HeaderOf(FData);
  if (Header.Magic != Magic || Header.HeaderSum != HeaderSumOf(Header)) {
    return TFlatState::Damaged;
  }
  if (Header.Format != Format || Header.ByteOrder != ByteOrderMark || Header.Producer != Producer) {
    return TFlatState::Stale;
  }
  const TFlatLayout Layout(Header.Shape);
  if (!Plausible(Header.Shape) || Layout.Total != FSize ||
      Header.PayloadSum != Checksum(FData + HeaderBytes, FSize - HeaderBytes) ||
      !IndicesInRange(FData, Header.Shape, Layout)) {
    return TFlatState::Damaged;
  }
  FShape = Header.Shape;
  FIntact = true;
  const TSourceStamp Named{Header.SourceSize, Header.SourceModifiedNs};
  return Named == Source ? TFlatState::Fresh : TFlatState::Stale;
}

bool TFlatModelFile::Holds(std::int64_t SourceSize, const QByteArray &SourceHash) const {
  if (!FIntact) {
    return false;
  }
  const THeader Header = HeaderOf(FData);
  return Header.SourceSize == SourceSize && SourceHash.size() == qsizetype(HashBytes) &&
         std::memcmp(Header.SourceHash.data(), SourceHash.constData(), HashBytes) == 0;
}

QByteArray TFlatModelFile::Restamped(const TSourceStamp &Source) const {
  QByteArray Bytes(reinterpret_cast<const char *>(FData), qsizetype(FSize));
  THeader Header = HeaderOf(FData);
  Header.SourceSize = Source.Size;
  Header.SourceModifiedNs = Source.ModifiedNs;
  Header.HeaderSum = HeaderSumOf(Header);
  std::memcpy(Bytes.data(), &Header, sizeof Header);
  return Bytes;
}

TFlatBuilder::TFlatBuilder(const TFlatShape &Shape, const TSourceStamp &Source,
                           const QByteArray &SourceHash, std::uint32_t Producer)
    : FBytes(qsizetype(TFlatLayout(Shape).Total), '\0') {
  THeader Header{};
  Header.Magic = Magic;
  Header.Format = Format;
  Header.ByteOrder = ByteOrderMark;
  Header.Producer = Producer;
  Header.Shape = Shape;
  Header.SourceSize = Source.Size;
  Header.SourceModifiedNs = Source.ModifiedNs;
  std::memcpy(Header.SourceHash.data(), SourceHash.constData(),
              std::min<std::size_t>(HashBytes, std::size_t(SourceHash.size())));
  std::memcpy(FBytes.data(), &Header, sizeof Header);
}

QByteArray TFlatBuilder::Seal() {
  THeader Header = HeaderOf(Data());
  Header.PayloadSum = Checksum(Data() + HeaderBytes, std::size_t(FBytes.size()) - HeaderBytes);
  Header.HeaderSum = HeaderSumOf(Header);
  std::memcpy(FBytes.data(), &Header, sizeof Header);
  return std::move(FBytes);
}

bool WriteFlatFile(const QString &FlatPath, const QByteArray &Bytes) {
  if (!QDir().mkpath(QFileInfo(FlatPath).path())) {
    return false;
  }
  // Always a new file renamed over the old one, never a rewrite in place (even with a second
  // hard link): a process that maps the old file would get SIGBUS when it shrank.
  QSaveFile File(FlatPath);
  File.setDirectWriteFallback(false);
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.commit();
}

} // namespace quadrel
