// SPDX-License-Identifier: GPL-3.0-or-later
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
// first use, by whichever thread asks first, then shared by every thread's TFaceDetector. dlib's
// own files take a second or two to read; a flat copy of both in CacheFolder (made on the first
// load, FlatModels.h) takes some 10 ms. Either way, ask for them off the GUI thread.
class TFaceModels {
public:
  // Where Debian's libdlib-data puts the landmark model.
  static QString DefaultLandmarkPath();
  // $XDG_CACHE_HOME/quadrel.
  static QString DefaultCacheFolder();

  // An empty CacheFolder reads dlib's files every time.
  explicit TFaceModels(QString LandmarkPath = DefaultLandmarkPath(),
                       QString CacheFolder = DefaultCacheFolder());
  ~TFaceModels();
  TFaceModels(const TFaceModels &) = delete;
  TFaceModels &operator=(const TFaceModels &) = delete;

  const QString &LandmarkPath() const { return FLandmarkPath; }
  // The flat copy of the models for LandmarkPath; empty without a cache folder.
  QString FlatPath() const;

  // Loads the models the first time; other threads calling meanwhile wait for that load. False
  // when the landmark file is missing or unreadable: faces are then found without landmarks.
  // Throws std::bad_alloc when the detector itself cannot be built.
  bool Load();
  // After Load: why the flat copy was passed over for dlib's file (it was out of date or
  // damaged, and is made again), for the status line; empty when nothing needs saying.
  const QString &Notice() const { return FNotice; }

private:
  friend class TFaceDetector;
  struct TModels;

  std::unique_ptr<TModels> Read();

  QString FLandmarkPath;
  QString FCacheFolder;
  QString FNotice;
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
  // The landmarks of the face in Box, without a search: for following a face from one video
  // frame to the next. Empty without the landmark model.
  std::optional<TLandmarks> LandmarksIn(const TGrayPicture &Picture, const TFaceBox &Box);

private:
  struct TState;

  std::shared_ptr<TFaceModels> FModels;
  std::unique_ptr<TState> FState;
};

} // namespace quadrel
