// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The person's matte on any backdrop, from the matting network's coarse alpha: the part holding
// the chosen face, its edge refined by a guided filter steered by the photo, and the backdrop's
// colour taken locally so the composite removes the old colour's spill.

#include "FaceRegion.h"
#include "Matte.h"
#include "MattePlanes.h"

#include <QImage>
#include <vector>

namespace quadrel {

class TPersonModel;

// The network's alpha over Image (RGB32), one value per pixel at the image's size.
std::vector<float> ModelAlpha(const TPersonModel &Model, const QImage &Image);

// What of a coarse person alpha belongs to the chosen face. OtherFaces are the other people's
// faces found on the image: one lying in the same part is another person joined to this one.
struct TPersonPart {
  TMatteOutcome Verdict = TMatteOutcome::Replaced; // or Unreliable, SeveralPeople, NoFace
  TMask Person;   // the part holding the face, where the alpha says person
  TMask Backdrop; // surely backdrop: far from every person the alpha shows
};

TPersonPart PartOfFace(const std::vector<float> &Coarse, const TFaceRegion &Face, QSize Size,
                       const std::vector<std::vector<QPointF>> &OtherFaces);

// The whole matte on a non-plain backdrop: alpha, trimap and composite over Request.Colour.
void MatteFromPerson(const QImage &Image, const TMatteRequest &Request, const TFaceRegion &Face,
                     const std::vector<float> &Coarse, const TPersonPart &Part, TMatte &Matte);

// Image put over Colour where Alpha leaves it, with the old colour Backdrop (R, G, B per pixel)
// taken out of the part that shows through.
QImage CompositeOver(const QImage &Image, const std::vector<float> &Backdrop,
                     const std::vector<float> &Alpha, QRgb Colour);

// The outermost pixels of a silhouette lie partly over the backdrop: those taken wholly as person
// are held at Held so they take some of the new colour, and no line of the old one is left. Face
// pixels keep theirs.
void SoftenOutline(std::vector<float> &Alpha, const TMask &Face, int Width, int Height, float Held);

} // namespace quadrel
