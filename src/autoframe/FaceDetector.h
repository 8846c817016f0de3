#pragma once

#include "FaceChoice.h"
#include "FaceMeasure.h"
#include "kelgrayjpeg.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quadrel {

// dlib's built-in HOG frontal face detector and its 68-point landmark model, loaded once, on
// first use, by whichever thread asks first, then shared by every thread's TFaceDetector. The
// landmark file is about 100 MB and takes a second or two: ask for it off the GUI thread.
class TFaceModels {
public:
  // Where Debian's libdlib-data puts the landmark model.
  static QString DefaultLandmarkPath();

  explicit TFaceModels(QString LandmarkPath = DefaultLandmarkPath());
  ~TFaceModels();
  TFaceModels(const TFaceModels &) = delete;
  TFaceModels &operator=(const TFaceModels &) = delete;

  const QString &LandmarkPath() const { return FLandmarkPath; }

  // Loads the models the first time; other threads calling meanwhile wait for that load. False
  // when the landmark file is missing or unreadable: faces are then found without landmarks.
  // Throws std::bad_alloc when the detector itself cannot be built.
  bool Load();

private:
  friend class TFaceDetector;
  struct TModels;

  QString FLandmarkPath;
  std::once_flag FLoaded;
  std::unique_ptr<TModels> FModels;
};

struct TFoundFaces {
  std::vector<TFaceBox> Boxes; // every detection
  TFaceChoice Choice;
  std::optional<TLandmarks> Landmarks; // of the chosen face, when the landmark model loaded
};

// One thread's detector: dlib's detector keeps scratch state, so each thread has its own copy.
class TFaceDetector {
public:
  // Loads the models if no one has yet.
  explicit TFaceDetector(std::shared_ptr<TFaceModels> Models);
  ~TFaceDetector();
  TFaceDetector(const TFaceDetector &) = delete;
  TFaceDetector &operator=(const TFaceDetector &) = delete;

  // The upright faces on Picture, the one ChooseFace picks and its landmarks.
  TFoundFaces Find(const TGrayPicture &Picture);

private:
  struct TState;

  std::shared_ptr<TFaceModels> FModels;
  std::unique_ptr<TState> FState;
};

} // namespace quadrel
