// SPDX-License-Identifier: GPL-3.0-or-later
// The one file that includes dlib: each that does costs some 20 s to compile.
#include "FaceDetector.h"

#include "FlatModels.h"
#include "kelFileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/revision.h>
#include <istream>
#include <sstream>
#include <streambuf>
#include <utility>
#include <variant>

namespace quadrel {

namespace {

constexpr auto LandmarkFile = "dlib/shape_predictor_68_face_landmarks.dat";

// The detector's serialisation in a flat file is this version's.
constexpr std::uint32_t DlibVersion =
    DLIB_MAJOR_VERSION * 10000 + DLIB_MINOR_VERSION * 100 + DLIB_PATCH_VERSION;

dlib::array2d<unsigned char> ToDlib(const TGrayPicture &Picture) {
  dlib::array2d<unsigned char> Image(Picture.Height, Picture.Width);
  for (int Y = 0; Y < Picture.Height; ++Y) {
    std::memcpy(&Image[Y][0], Picture.Pixels.data() + static_cast<std::size_t>(Y) * Picture.Width,
                static_cast<std::size_t>(Picture.Width));
  }
  return Image;
}

// dlib counts whole pixels, both edges inside; a pixel's centre is its index.
TFaceBox ToBox(const dlib::rect_detection &Detection) {
  const dlib::rectangle &Rect = Detection.rect;
  return {double(Rect.left()), double(Rect.top()), double(Rect.right() + 1),
          double(Rect.bottom() + 1), Detection.detection_confidence};
}

dlib::rectangle ToRect(const TFaceBox &Box) {
  return {static_cast<long>(Box.Left), static_cast<long>(Box.Top), static_cast<long>(Box.Right) - 1,
          static_cast<long>(Box.Bottom) - 1};
}

// dlib reads from a std::istream; this one reads bytes already in memory, without a copy.
class TMemoryStream : public std::istream {
public:
  TMemoryStream(const char *Data, std::size_t Size) : std::istream(&FBuffer) {
    FBuffer.Set(Data, Size);
  }

private:
  struct TBuffer : std::streambuf {
    void Set(const char *Data, std::size_t Size) {
      char *Begin = const_cast<char *>(Data);
      setg(Begin, Begin, Begin + Size);
    }
  } FBuffer;
};

// dlib builds a shape_predictor only from its stream, or from training coordinates that it
// encodes again (not bit for bit what the model holds). An explicit instantiation may name
// private members, so these reach the four arrays that the flat file fills as stored.
template <class Tag, typename Tag::TPointer Member> struct TReach {
  friend typename Tag::TPointer MemberOf(Tag) { return Member; }
};
template <class T> struct TMember { using TPointer = T dlib::shape_predictor::*; };
using TShapeVector = dlib::matrix<float, 0, 1>;
using TForests = std::vector<std::vector<dlib::impl::regression_tree>>;
using TAnchors = std::vector<std::vector<unsigned long>>;
using TDeltas = std::vector<std::vector<dlib::vector<float, 2>>>;
struct TInitialShapeOf : TMember<TShapeVector> {
  friend TPointer MemberOf(TInitialShapeOf);
};
struct TForestsOf : TMember<TForests> {
  friend TPointer MemberOf(TForestsOf);
};
struct TAnchorsOf : TMember<TAnchors> {
  friend TPointer MemberOf(TAnchorsOf);
};
struct TDeltasOf : TMember<TDeltas> {
  friend TPointer MemberOf(TDeltasOf);
};
template struct TReach<TInitialShapeOf, &dlib::shape_predictor::initial_shape>;
template struct TReach<TForestsOf, &dlib::shape_predictor::forests>;
template struct TReach<TAnchorsOf, &dlib::shape_predictor::anchor_idx>;
template struct TReach<TDeltasOf, &dlib::shape_predictor::deltas>;

template <class Tag, class TPredictor> auto &Part(TPredictor &Predictor) {
  return Predictor.*MemberOf(Tag{});
}

// Reads (over const bytes) or writes the arrays in the file's order.
template <class TByte> class TCursor {
public:
  explicit TCursor(TByte *At) : FAt(At) {}
  template <class T> void Get(T &Value) { Copy(&Value, sizeof Value); }
  template <class T> void Put(const T &Value) { Paste(&Value, sizeof Value); }
  void Get(TShapeVector &Vector, std::size_t Size) {
    Vector.set_size(static_cast<long>(Size));
    Copy(&Vector(0), Size * sizeof(float));
  }
  void Put(const TShapeVector &Vector) {
    Paste(&Vector(0), std::size_t(Vector.size()) * sizeof(float));
  }

private:
  void Copy(void *To, std::size_t Size) {
    std::memcpy(To, FAt, Size);
    FAt += Size;
  }
  void Paste(const void *From, std::size_t Size) {
    std::memcpy(FAt, From, Size);
    FAt += Size;
  }
  TByte *FAt;
};

TCursor<const std::byte> ReadAt(const TFlatModelFile &Flat, std::size_t Offset) {
  return TCursor<const std::byte>(Flat.Data() + Offset);
}

// The landmark model read where the flat copy is mapped. Filling dlib's own structures from it
// took 120 000 small allocations and as many page faults, most of a new process's start; this
// walks the same trees and adds the same floats in the same order, so the landmarks are dlib's.
class TMappedLandmarks {
public:
  explicit TMappedLandmarks(std::unique_ptr<const TFlatModelFile> File)
      : FFile(std::move(File)), FShape(FFile->Shape()), FLayout(FShape) {
    ReadAt(*FFile, FLayout.InitialShape).Get(FInitialShape, 2 * std::size_t(FShape.Parts));
    FAnchors.assign(FShape.Cascades, std::vector<unsigned long>(FShape.Pixels));
    FDeltas.assign(FShape.Cascades, std::vector<dlib::vector<float, 2>>(FShape.Pixels));
    TCursor AnchorsAt = ReadAt(*FFile, FLayout.Anchors);
    TCursor DeltasAt = ReadAt(*FFile, FLayout.Deltas);
    for (std::uint32_t Cascade = 0; Cascade < FShape.Cascades; ++Cascade) {
      for (std::uint32_t Pixel = 0; Pixel < FShape.Pixels; ++Pixel) {
        std::uint32_t Anchor;
        float X;
        float Y;
        AnchorsAt.Get(Anchor);
        DeltasAt.Get(X);
        DeltasAt.Get(Y);
        FAnchors[Cascade][Pixel] = Anchor;
        FDeltas[Cascade][Pixel] = dlib::vector<float, 2>(X, Y);
      }
    }
  }

  // As dlib::shape_predictor's operator() does it.
  std::vector<dlib::point> operator()(const dlib::array2d<unsigned char> &Image,
                                      const dlib::rectangle &Rect) const {
    const std::size_t Splits = FShape.Splits;
    const std::size_t ShapeFloats = 2 * std::size_t(FShape.Parts);
    // The layout's offsets are multiples of 64 in a page-aligned mapping.
    const auto *Leaves = reinterpret_cast<const float *>(FFile->Data() + FLayout.Leaves);
    TShapeVector Current = FInitialShape;
    std::vector<float> Features;
    std::size_t Tree = 0;
    for (std::uint32_t Cascade = 0; Cascade < FShape.Cascades; ++Cascade) {
      dlib::impl::extract_feature_pixel_values(Image, Rect, Current, FInitialShape,
                                               FAnchors[Cascade], FDeltas[Cascade], Features);
      for (std::uint32_t T = 0; T < FShape.Trees; ++T, ++Tree) {
        const std::byte *Nodes =
            FFile->Data() + FLayout.Splits + Tree * Splits * sizeof(TFlatSplit);
        std::size_t Node = 0;
        while (Node < Splits) {
          TFlatSplit Split;
          std::memcpy(&Split, Nodes + Node * sizeof Split, sizeof Split);
          Node = Features[Split.Idx1] - Features[Split.Idx2] > Split.Thresh ? 2 * Node + 1
                                                                            : 2 * Node + 2;
        }
        const float *Leaf = Leaves + (Tree * (Splits + 1) + Node - Splits) * ShapeFloats;
        for (std::size_t I = 0; I < ShapeFloats; ++I) {
          Current(long(I)) += Leaf[I];
        }
      }
    }
    const dlib::point_transform_affine ToImage = dlib::impl::unnormalizing_tform(Rect);
    std::vector<dlib::point> Parts(ShapeFloats / 2);
    for (std::size_t I = 0; I < Parts.size(); ++I) {
      Parts[I] = ToImage(dlib::impl::location(Current, static_cast<unsigned long>(I)));
    }
    return Parts;
  }

private:
  // The file stays mapped for the models' life. It is only ever replaced by a rename, which
  // leaves this mapping's file as it was.
  std::unique_ptr<const TFlatModelFile> FFile;
  TFlatShape FShape;
  TFlatLayout FLayout;
  TShapeVector FInitialShape;
  TAnchors FAnchors;
  TDeltas FDeltas;
};

// The flat file holds trees of one depth and cascades of one size, as dlib's trainer makes
// them; anything else stays with dlib's own file.
std::optional<TFlatShape> UniformShape(const dlib::shape_predictor &Predictor,
                                       std::size_t DetectorBytes) {
  const TForests &Forests = Part<TForestsOf>(Predictor);
  const TAnchors &Anchors = Part<TAnchorsOf>(Predictor);
  const TDeltas &Deltas = Part<TDeltasOf>(Predictor);
  if (Forests.empty() || Forests[0].empty() || Anchors.size() != Forests.size() ||
      Deltas.size() != Forests.size() || DetectorBytes > UINT32_MAX) {
    return std::nullopt;
  }
  const TFlatShape Shape{
      std::uint32_t(Predictor.num_parts()), std::uint32_t(Forests.size()),
      std::uint32_t(Forests[0].size()),     std::uint32_t(Forests[0][0].splits.size()),
      std::uint32_t(Anchors[0].size()),     std::uint32_t(DetectorBytes)};
  for (std::size_t Cascade = 0; Cascade < Forests.size(); ++Cascade) {
    if (Forests[Cascade].size() != Shape.Trees || Anchors[Cascade].size() != Shape.Pixels ||
        Deltas[Cascade].size() != Shape.Pixels) {
      return std::nullopt;
    }
    for (const dlib::impl::regression_tree &Tree : Forests[Cascade]) {
      if (Tree.splits.size() != Shape.Splits || Tree.leaf_values.size() != Shape.Splits + 1) {
        return std::nullopt;
      }
      for (const TShapeVector &Leaf : Tree.leaf_values) {
        if (std::size_t(Leaf.size()) != 2 * std::size_t(Shape.Parts)) {
          return std::nullopt;
        }
      }
    }
  }
  return Shape;
}

std::optional<QByteArray> Flatten(const dlib::frontal_face_detector &Detector,
                                  const dlib::shape_predictor &Predictor, const TSourceStamp &Stamp,
                                  const QByteArray &SourceHash) {
  std::ostringstream Serialised;
  dlib::serialize(Detector, Serialised);
  const std::string DetectorBytes = Serialised.str();
  const std::optional<TFlatShape> Shape = UniformShape(Predictor, DetectorBytes.size());
  if (!Shape) {
    return std::nullopt;
  }
  const TFlatLayout Layout(*Shape);
  TFlatBuilder Builder(*Shape, Stamp, SourceHash, DlibVersion);
  TCursor<std::byte>(Builder.Data() + Layout.InitialShape).Put(Part<TInitialShapeOf>(Predictor));
  TCursor<std::byte> Splits(Builder.Data() + Layout.Splits);
  TCursor<std::byte> Leaves(Builder.Data() + Layout.Leaves);
  for (const std::vector<dlib::impl::regression_tree> &Cascade : Part<TForestsOf>(Predictor)) {
    for (const dlib::impl::regression_tree &Tree : Cascade) {
      for (const dlib::impl::split_feature &Split : Tree.splits) {
        Splits.Put(TFlatSplit{std::uint32_t(Split.idx1), std::uint32_t(Split.idx2), Split.thresh});
      }
      for (const TShapeVector &Leaf : Tree.leaf_values) {
        Leaves.Put(Leaf);
      }
    }
  }
  TCursor<std::byte> Anchors(Builder.Data() + Layout.Anchors);
  TCursor<std::byte> Deltas(Builder.Data() + Layout.Deltas);
  for (std::uint32_t Cascade = 0; Cascade < Shape->Cascades; ++Cascade) {
    for (std::uint32_t Pixel = 0; Pixel < Shape->Pixels; ++Pixel) {
      const dlib::vector<float, 2> &Delta = Part<TDeltasOf>(Predictor)[Cascade][Pixel];
      Anchors.Put(std::uint32_t(Part<TAnchorsOf>(Predictor)[Cascade][Pixel]));
      Deltas.Put(Delta.x());
      Deltas.Put(Delta.y());
    }
  }
  std::memcpy(Builder.Data() + Layout.Detector, DetectorBytes.data(), DetectorBytes.size());
  return Builder.Seal();
}

// dlib's reading of its own file, the flat copy where it is mapped, or neither (no model file).
using TLandmarkModel = std::variant<std::monostate, dlib::shape_predictor, TMappedLandmarks>;

std::optional<std::vector<dlib::point>> LandmarksOf(const TLandmarkModel &Model,
                                                    const dlib::array2d<unsigned char> &Image,
                                                    const dlib::rectangle &Rect) {
  if (const auto *Dlib = std::get_if<dlib::shape_predictor>(&Model)) {
    const dlib::full_object_detection Shape = (*Dlib)(Image, Rect);
    std::vector<dlib::point> Parts(Shape.num_parts());
    for (std::size_t I = 0; I < Parts.size(); ++I) {
      Parts[I] = Shape.part(static_cast<unsigned long>(I));
    }
    return Parts;
  }
  if (const auto *Mapped = std::get_if<TMappedLandmarks>(&Model)) {
    return (*Mapped)(Image, Rect);
  }
  return std::nullopt;
}

} // namespace

struct TFaceModels::TModels {
  dlib::frontal_face_detector Detector;
  TLandmarkModel Landmarks;
};

namespace {

// Both notices say what happened and that nothing is lost but time.
QString FallbackNotice(TFlatState State) {
  return State == TFlatState::Stale ? QStringLiteral("特征点模型缓存已过期，已改读原模型文件")
                                    : QStringLiteral("特征点模型缓存已损坏，已改读原模型文件");
}

// False, with Flat left as it was, when the detector's bytes do not read back; else the
// models keep the mapping.
bool ReadFlat(std::unique_ptr<TFlatModelFile> &Flat, dlib::frontal_face_detector &Detector,
              TLandmarkModel &Landmarks) {
  const std::byte *Serialised = Flat->Data() + TFlatLayout(Flat->Shape()).Detector;
  TMemoryStream In(reinterpret_cast<const char *>(Serialised), Flat->Shape().DetectorBytes);
  try {
    dlib::deserialize(Detector, In);
  } catch (const dlib::serialization_error &) {
    return false;
  }
  Landmarks.emplace<TMappedLandmarks>(std::move(Flat));
  return true;
}

// Empty for a damaged or foreign file: the box alone then places the face.
std::optional<dlib::shape_predictor> ReadSource(const QByteArray &Source) {
  try {
    TMemoryStream In(Source.constData(), std::size_t(Source.size()));
    dlib::shape_predictor Predictor;
    dlib::deserialize(Predictor, In);
    return Predictor;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace

QString TFaceModels::DefaultLandmarkPath() {
  // Debian installs it under /usr/share; the XDG data folders find it under /usr/local or the
  // user's home as well.
  const QString Found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                               QString::fromLatin1(LandmarkFile));
  return Found.isEmpty() ? QStringLiteral("/usr/share/") + QString::fromLatin1(LandmarkFile)
                         : Found;
}

QString TFaceModels::DefaultCacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/quadrel");
}

TFaceModels::TFaceModels(QString LandmarkPath, QString CacheFolder)
    : FLandmarkPath(std::move(LandmarkPath)), FCacheFolder(std::move(CacheFolder)) {}

TFaceModels::~TFaceModels() = default;

QString TFaceModels::FlatPath() const {
  if (FCacheFolder.isEmpty()) {
    return {};
  }
  return FCacheFolder + u'/' + QFileInfo(FLandmarkPath).completeBaseName() +
         QStringLiteral(".flat");
}

std::unique_ptr<TFaceModels::TModels> TFaceModels::Read() {
  auto Models = std::make_unique<TModels>();
  const std::optional<TSourceStamp> Stamp = StampOf(FLandmarkPath);
  const QString Flat = Stamp ? FlatPath() : QString();
  auto Mapped = std::make_unique<TFlatModelFile>(Flat, Stamp.value_or(TSourceStamp{}), DlibVersion);
  TFlatState State = Mapped->State();
  if (State == TFlatState::Fresh && ReadFlat(Mapped, Models->Detector, Models->Landmarks)) {
    return Models;
  }
  const std::optional<QByteArray> Source =
      Stamp ? ReadFile(FLandmarkPath) : std::optional<QByteArray>();
  const QByteArray Hash = Source && !Flat.isEmpty() ? ContentHash(*Source) : QByteArray();
  if (State == TFlatState::Stale && Mapped->Holds(Stamp->Size, Hash)) {
    // Touched, not changed: the flat file still holds the model and only needs the new stamp.
    const QByteArray Restamped = Mapped->Restamped(*Stamp);
    if (ReadFlat(Mapped, Models->Detector, Models->Landmarks)) {
      WriteFlatFile(Flat, Restamped);
      return Models;
    }
  }
  if (State == TFlatState::Fresh) {
    State = TFlatState::Damaged;
  }
  if (State != TFlatState::Missing) {
    FNotice = FallbackNotice(State);
  }
  Models->Detector = dlib::get_frontal_face_detector();
  std::optional<dlib::shape_predictor> Read = Source ? ReadSource(*Source) : std::nullopt;
  if (!Read) {
    return Models;
  }
  if (!Flat.isEmpty()) {
    if (const std::optional<QByteArray> Bytes = Flatten(Models->Detector, *Read, *Stamp, Hash)) {
      WriteFlatFile(Flat, *Bytes);
    }
  }
  Models->Landmarks = std::move(*Read);
  return Models;
}

bool TFaceModels::Load() {
  std::call_once(FLoaded, [this] { FModels = Read(); });
  return !std::holds_alternative<std::monostate>(FModels->Landmarks);
}

namespace {

std::optional<TLandmarks> PointsOf(const std::optional<std::vector<dlib::point>> &Parts) {
  if (!Parts || Parts->size() != std::tuple_size_v<TLandmarks>) {
    return std::nullopt;
  }
  TLandmarks Points;
  for (std::size_t I = 0; I < Points.size(); ++I) {
    Points[I] = {(*Parts)[I].x() + 0.5, (*Parts)[I].y() + 0.5};
  }
  return Points;
}

} // namespace

struct TFaceDetector::TState {
  dlib::frontal_face_detector Detector;
};

TFaceDetector::TFaceDetector(std::shared_ptr<TFaceModels> Models) : FModels(std::move(Models)) {
  FModels->Load();
  // A copy of the shared detector takes a fraction of a millisecond; building one takes 0.3 s.
  FState = std::make_unique<TState>(TState{FModels->FModels->Detector});
}

TFaceDetector::~TFaceDetector() = default;

TFoundFaces TFaceDetector::Find(const TGrayPicture &Picture) {
  TFoundFaces Found;
  if (Picture.Width < 1 || Picture.Height < 1) {
    return Found;
  }
  const dlib::array2d<unsigned char> Image = ToDlib(Picture);
  std::vector<dlib::rect_detection> Detections;
  FState->Detector(Image, Detections);
  for (const dlib::rect_detection &Detection : Detections) {
    Found.Boxes.push_back(ToBox(Detection));
  }
  Found.Choice = ChooseFace(Found.Boxes);
  if (Found.Choice.Index < 0) {
    return Found;
  }
  Found.Landmarks =
      PointsOf(LandmarksOf(FModels->FModels->Landmarks, Image,
                           ToRect(Found.Boxes[static_cast<std::size_t>(Found.Choice.Index)])));
  return Found;
}

std::optional<TLandmarks> TFaceDetector::LandmarksIn(const TGrayPicture &Picture,
                                                     const TFaceBox &Box) {
  if (Picture.Width < 1 || Picture.Height < 1 || Box.Right <= Box.Left || Box.Bottom <= Box.Top) {
    return std::nullopt;
  }
  return PointsOf(LandmarksOf(FModels->FModels->Landmarks, ToDlib(Picture), ToRect(Box)));
}

} // namespace quadrel
