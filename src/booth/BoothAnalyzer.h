// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Faces on live camera frames, fast enough to keep up with the camera on one core: the search
// runs on a reduced grey copy, and between searches the face is followed by its landmarks alone.
// One analyzer per thread; its frames should come in order.

#include "BoothGuidance.h"
#include "FaceDetector.h"

#include <QImage>
#include <memory>

namespace quadrel {

// The long side faces are searched on: a face the booth can use fills a good part of the
// picture, and HOG finds faces from 80 px.
inline constexpr int BoothSearchSide = 640;
// Frames followed by their landmarks between two searches: a face that left is seen as gone
// within this many frames.
inline constexpr int BoothFollowFrames = 4;

// Frame's grey copy, area-averaged by a whole factor so its long side is at most LongSide.
TGrayPicture GreyFrame(const QImage &Frame, int LongSide);

class TBoothAnalyzer {
public:
  // Loads the models if no one has yet.
  explicit TBoothAnalyzer(std::shared_ptr<TFaceModels> Models);
  ~TBoothAnalyzer();
  TBoothAnalyzer(const TBoothAnalyzer &) = delete;
  TBoothAnalyzer &operator=(const TBoothAnalyzer &) = delete;

  TFaceReading Read(const QImage &Frame);
  // Frames read by a full search, for tests and the benchmark.
  int Searches() const { return FSearches; }

private:
  TFaceReading Search(const TGrayPicture &Grey, QSize FrameSize);
  std::optional<TLandmarks> Follow(const TGrayPicture &Grey);

  TFaceDetector FDetector;
  int FSearches = 0;
  int FFollowed = 0;            // frames followed since the last search
  bool FSeveral = false;        // as the last search saw it
  std::optional<TFaceBox> FBox; // the face's box on the grey copy, to follow it
  TLandmarks FPoints;           // the face's landmarks on the last frame
  double FSearchedWidth = 1.0;  // their extent's width at the last search
  QPointF FStep;                // the face's last step on the grey copy
  QSize FGreySize;
};

} // namespace quadrel
