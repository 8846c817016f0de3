// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Automatic framing: finds the face on a photo and gives the zoom and crop-frame position that
// put it where an ID-photo standard wants it (SizePresets.h lists the sizes and their rules).
// No widgets. One TAutoFramer per thread, all sharing one TFaceModels; Place never throws and
// gives the same result for the same file.

#include "FaceDetector.h"
#include "PlacementRules.h"

#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

namespace quadrel {

// The grey copy faces are found on: HOG finds faces from 80 px, and a portrait's face is far
// larger than that at this size, while the detector's time grows with the pixels.
inline constexpr int MinDetectSide = 480;
inline constexpr int MaxDetectSide = 640;

struct TFrameResult {
  bool Placed = false; // false: no face, or the file could not be read (then Error says why)
  int Zoom = 0;        // the program's zoom, 1..100
  int FrameLeft = 0;   // the frame's upper-left corner in view pixels at Zoom
  int FrameTop = 0;
  TFrameFlags Flags = 0;
  TFaceMeasure Face; // in photo pixels, when a face was found
  // The face's outline in photo pixels: its 68 landmarks, or without the landmark model an
  // ellipse within the detector's box.
  std::vector<QPointF> FacePoints;
  // The other people's faces (those ChooseFace counts), each an ellipse within its box, in photo
  // pixels.
  std::vector<std::vector<QPointF>> OtherFaces;
  QString Error;
};

class TAutoFramer {
public:
  explicit TAutoFramer(std::shared_ptr<TFaceModels> Models);
  ~TAutoFramer();
  TAutoFramer(const TAutoFramer &) = delete;
  TAutoFramer &operator=(const TAutoFramer &) = delete;

  // Places an OutWidth x OutHeight frame on the JPEG photo FileName by Rule. The first call
  // loads the models if no one has yet. AsShown: the photo is shown turned by its EXIF
  // orientation, and the placement is in the pixels of that view.
  TFrameResult Place(const QString &FileName, int OutWidth, int OutHeight, TPlacementRule Rule,
                     bool AsShown = false) noexcept;
  // The same on ReadGrayJpeg's grey copy of the photo made already, as stored.
  TFrameResult Place(TGrayPicture Picture, int OutWidth, int OutHeight, TPlacementRule Rule,
                     bool AsShown = false) noexcept;

private:
  void PlaceOn(TGrayPicture &Picture, int OutWidth, int OutHeight, TPlacementRule Rule,
               bool AsShown, TFrameResult &Result);

  std::shared_ptr<TFaceModels> FModels;
  std::unique_ptr<TFaceDetector> FDetector;
};

} // namespace quadrel
