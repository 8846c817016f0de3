// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The person taken off a plain backdrop and put on a colour of one's choice. The backdrop is
// modelled where the ID crop lies, the face's landmarks anchor the person, the alpha matte of
// the edge follows from the fitted backdrop colour, and the face itself keeps its pixels. No
// widgets; one call per image, any thread.

#include "BackdropFit.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <vector>

namespace quadrel {

class TPersonModel;

struct TMatteRequest {
  QRect CropArea;                  // where the ID crop lies, in the image's pixels
  std::vector<QPointF> FacePoints; // the face's landmarks in the image's pixels
  QRgb Colour = 0xffffffff;
  // The matting network: with it any backdrop is replaced, without it plain ones only.
  const TPersonModel *Model = nullptr;
  // The other people's faces found on the photo, each as points around it, in the same pixels.
  std::vector<std::vector<QPointF>> OtherFaces = {};
};

enum class TMatteOutcome {
  Replaced,
  NotPlain, // the backdrop is not one colour: nothing is replaced
  NoFace,   // no landmarks to anchor the person: nothing is replaced
  // With the network:
  Unreliable,    // it does not tell the person from the backdrop around the face
  SeveralPeople, // the person it finds at the face is joined to another one
};

// What each pixel was taken as.
inline constexpr unsigned char tmBackground = 0;
inline constexpr unsigned char tmUnknown = 128;
inline constexpr unsigned char tmForeground = 255;

struct TMatte {
  TMatteOutcome Outcome = TMatteOutcome::NoFace;
  QImage Composite;                  // Replaced: the image on the colour, Format_RGB32
  std::vector<float> Alpha;          // Replaced: per pixel, row by row, 1 = person
  std::vector<unsigned char> Trimap; // Replaced: tmBackground, tmUnknown or tmForeground
  TBackdropFit Backdrop;             // NotPlain and Replaced
};

// Image is Format_RGB32. Never throws but std::bad_alloc.
TMatte ReplaceBackground(const QImage &Image, const TMatteRequest &Request);
// The same with the person's coarse alpha given, one value per pixel of Image, in place of the
// network's.
TMatte ReplaceBackground(const QImage &Image, const TMatteRequest &Request,
                         const std::vector<float> &Person);

// The same request for the part of the image from Origin on.
TMatteRequest ForPart(const TMatteRequest &Request, QPoint Origin);

// What of the image the matte covers: the crop and as much again on each side. The rest keeps
// its pixels, and the work stays in proportion to the crop however far the view is zoomed.
QRect WorkArea(const QRect &CropArea, QSize Image);

// The region whose backdrop is modelled: the crop widened on each side by a share of it.
QRect BackdropRegion(const QRect &CropArea, QSize Image);

} // namespace quadrel
