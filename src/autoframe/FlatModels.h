// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The face models in one file that loads at once: the landmark model's arrays laid out as they
// sit in memory, mapped with mmap and read where they lie, then the detector's own
// serialisation (small, and quick to read, unlike the compressed copy dlib builds it from). The
// header names the source model's size, modification time and hash, so a file made from another
// source reads as stale; checksums tell a damaged one. No dlib here.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quadrel {

struct TFlatShape {
  std::uint32_t Parts = 0; // landmarks
  std::uint32_t Cascades = 0;
  std::uint32_t Trees = 0;  // per cascade
  std::uint32_t Splits = 0; // per tree; a tree has Splits + 1 leaves
  std::uint32_t Pixels = 0; // feature pixels per cascade
  std::uint32_t DetectorBytes = 0;
  bool operator==(const TFlatShape &) const = default;
};

struct TFlatSplit {
  std::uint32_t Idx1;
  std::uint32_t Idx2;
  float Thresh;
};

// Byte offsets of the arrays in the file: initial shape (2 × Parts floats), splits
// (Cascades × Trees × Splits), leaves (Cascades × Trees × (Splits + 1) × 2 × Parts floats),
// anchors (Cascades × Pixels), deltas (Cascades × Pixels × 2 floats), detector.
struct TFlatLayout {
  explicit TFlatLayout(const TFlatShape &Shape);
  std::size_t InitialShape = 0;
  std::size_t Splits = 0;
  std::size_t Leaves = 0;
  std::size_t Anchors = 0;
  std::size_t Deltas = 0;
  std::size_t Detector = 0;
  std::size_t Total = 0;
};

struct TSourceStamp {
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool operator==(const TSourceStamp &) const = default;
};

// Empty when Path is not a regular file that can be looked at.
std::optional<TSourceStamp> StampOf(const QString &Path);

enum class TFlatState { Missing, Fresh, Stale, Damaged };

// A flat file mapped read-only and checked. Producer names the code that wrote it (a file from
// another version of it reads as stale).
class TFlatModelFile {
public:
  TFlatModelFile() = default;
  TFlatModelFile(const QString &FlatPath, const TSourceStamp &Source, std::uint32_t Producer);
  ~TFlatModelFile();
  TFlatModelFile(const TFlatModelFile &) = delete;
  TFlatModelFile &operator=(const TFlatModelFile &) = delete;

  TFlatState State() const { return FState; }
  // A stale file made from a source of this size and hash by this producer still holds it: the
  // source was touched, not changed.
  bool Holds(std::int64_t SourceSize, const QByteArray &SourceHash) const;
  // The same file naming the source's new stamp.
  QByteArray Restamped(const TSourceStamp &Source) const;

  // Valid while Fresh, or Stale with Holds true.
  const TFlatShape &Shape() const { return FShape; }
  const std::byte *Data() const { return FData; }

private:
  TFlatState Check(const TSourceStamp &Source, std::uint32_t Producer);

  const std::byte *FData = nullptr;
  std::size_t FSize = 0;
  TFlatShape FShape;
  bool FIntact = false;
  std::uint32_t FProducer = 0;
  TFlatState FState = TFlatState::Missing;
};

// A new file's bytes for Shape, zeroed, naming its source: fill the arrays at TFlatLayout's
// offsets, then Seal.
class TFlatBuilder {
public:
  TFlatBuilder(const TFlatShape &Shape, const TSourceStamp &Source, const QByteArray &SourceHash,
               std::uint32_t Producer);
  std::byte *Data() { return reinterpret_cast<std::byte *>(FBytes.data()); }
  QByteArray Seal();

private:
  QByteArray FBytes;
};

// Atomically, as a new file renamed over the old; false when the folder or the file cannot be
// written.
bool WriteFlatFile(const QString &FlatPath, const QByteArray &Bytes);

} // namespace quadrel
