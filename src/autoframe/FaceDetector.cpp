// The one file that includes dlib: each that does costs some 20 s to compile.
#include "FaceDetector.h"

#include <QFile>
#include <QStandardPaths>
#include <cstring>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <fstream>
#include <utility>

namespace quadrel {

namespace {

constexpr auto LandmarkFile = "dlib/shape_predictor_68_face_landmarks.dat";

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

} // namespace

struct TFaceModels::TModels {
  dlib::frontal_face_detector Detector;
  std::optional<dlib::shape_predictor> Landmarks;
};

QString TFaceModels::DefaultLandmarkPath() {
  // Debian installs it under /usr/share; the XDG data folders find it under /usr/local or the
  // user's home as well.
  const QString Found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                               QString::fromLatin1(LandmarkFile));
  return Found.isEmpty() ? QStringLiteral("/usr/share/") + QString::fromLatin1(LandmarkFile)
                         : Found;
}

TFaceModels::TFaceModels(QString LandmarkPath) : FLandmarkPath(std::move(LandmarkPath)) {}

TFaceModels::~TFaceModels() = default;

bool TFaceModels::Load() {
  std::call_once(FLoaded, [this] {
    auto Models = std::make_unique<TModels>();
    Models->Detector = dlib::get_frontal_face_detector();
    try {
      std::ifstream File(QFile::encodeName(FLandmarkPath).toStdString(), std::ios::binary);
      if (File) {
        dlib::shape_predictor Predictor;
        dlib::deserialize(Predictor, File);
        Models->Landmarks = std::move(Predictor);
      }
    } catch (const std::exception &) {
      // A damaged or foreign file: the box alone places the face.
    }
    FModels = std::move(Models);
  });
  return FModels->Landmarks.has_value();
}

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
  const std::optional<dlib::shape_predictor> &Predictor = FModels->FModels->Landmarks;
  if (Found.Choice.Index < 0 || !Predictor) {
    return Found;
  }
  const dlib::full_object_detection Shape =
      (*Predictor)(Image, ToRect(Found.Boxes[static_cast<std::size_t>(Found.Choice.Index)]));
  if (Shape.num_parts() != std::tuple_size_v<TLandmarks>) {
    return Found;
  }
  TLandmarks Points;
  for (std::size_t I = 0; I < Points.size(); ++I) {
    const dlib::point &Part = Shape.part(static_cast<unsigned long>(I));
    Points[I] = {Part.x() + 0.5, Part.y() + 0.5};
  }
  Found.Landmarks = Points;
  return Found;
}

} // namespace quadrel
