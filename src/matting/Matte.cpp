// SPDX-License-Identifier: GPL-3.0-or-later
#include "Matte.h"

#include "FaceRegion.h"
#include "MattePlanes.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

// The backdrop is modelled a tenth of the crop's size beyond it on each side: enough backdrop
// beside a head that fills the crop, not so far that a flag at the photo's side comes in.
constexpr double RegionMargin = 0.10;
// A pixel this far from the fitted backdrop is surely not backdrop: six noise sigmas, and at
// least 24 levels for backdrops cleaner than a camera gives.
constexpr double StrongSigmas = 6.0;
constexpr double StrongFloor = 24.0;
// Within three sigmas a pixel is taken as backdrop even in the edge band.
constexpr double BackdropSigmas = 3.0;
// The edge band around the person, in face widths: hair's soft edge outside, the last pixels
// of the silhouette inside; never thinner than a few pixels.
constexpr double BandOutside = 0.03;
constexpr double BandInside = 0.02;
// Person colours are averaged over this share of the face width to stand for a strand's colour.
constexpr double ColourRadius = 0.05;
// The backdrop's colour is also taken locally, over boxes of this share of the face width, to
// follow a mottled studio backdrop that a quadratic cannot.
constexpr double LocalRadius = 0.15;
// A box with fewer backdrop pixels than this share keeps the fitted colour.
constexpr double LocalShare = 0.1;
// Below this distance between person and backdrop colour, alpha cannot be told from colour.
constexpr double MinContrast = 20.0;

struct TScene {
  const QImage &Image;
  int Width;
  int Height;
  std::vector<float> Backdrop; // R, G, B per pixel
  std::vector<float> Distance; // to the backdrop, in levels
  std::vector<float> Fitted;   // to the fitted backdrop, before the local colours
};

float ColourDistance(QRgb Pixel, const float *Backdrop) {
  const float DR = static_cast<float>(qRed(Pixel)) - Backdrop[0];
  const float DG = static_cast<float>(qGreen(Pixel)) - Backdrop[1];
  const float DB = static_cast<float>(qBlue(Pixel)) - Backdrop[2];
  return std::sqrt(DR * DR + DG * DG + DB * DB);
}

TScene Measure(const QImage &Image, const TBackdropFit &Fit) {
  TScene Scene{Image, Image.width(), Image.height(), {}, {}, {}};
  const std::size_t Count = static_cast<std::size_t>(Scene.Width) * Scene.Height;
  Scene.Backdrop.resize(3 * Count);
  Scene.Distance.resize(Count);
  for (int Y = 0; Y < Scene.Height; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < Scene.Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Scene.Width + X;
      const std::array<float, 3> B = Fit.At(X, Y);
      std::copy(B.begin(), B.end(), Scene.Backdrop.begin() + static_cast<std::ptrdiff_t>(3 * I));
      Scene.Distance[I] = ColourDistance(Line[X], B.data());
    }
  }
  Scene.Fitted = Scene.Distance;
  return Scene;
}

// The backdrop's colour near each pixel from the backdrop pixels around it, where there are
// enough of them, and the distances to it.
void Localise(TScene &Scene, const TMask &Backdrop, int Radius) {
  std::vector<float> Mean;
  std::vector<float> Weight;
  ChosenMean(Scene.Image, Backdrop, Radius, Mean, Weight);
  const float Enough = static_cast<float>(LocalShare * (2 * Radius + 1) * (2 * Radius + 1));
  for (int Y = 0; Y < Scene.Height; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Scene.Image.constScanLine(Y));
    for (int X = 0; X < Scene.Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Scene.Width + X;
      if (Weight[I] < Enough) {
        continue;
      }
      float *B = Scene.Backdrop.data() + 3 * I;
      std::copy_n(Mean.begin() + static_cast<std::ptrdiff_t>(3 * I), 3, B);
      Scene.Distance[I] = ColourDistance(Line[X], B);
    }
  }
}

struct TPerson {
  TMask Strong; // far from the backdrop
  TMask Joined; // of those, what is joined to the face
  TMask Inside; // the joined pixels and what they enclose
};

TPerson FindPerson(const TScene &Scene, const TMask &Face, double Strong) {
  TPerson Person;
  Person.Strong.resize(Scene.Distance.size());
  for (std::size_t I = 0; I < Scene.Distance.size(); ++I) {
    Person.Strong[I] = Scene.Distance[I] > Strong;
  }
  Person.Joined = Reach(Face, Person.Strong, Scene.Width, Scene.Height);
  TMask Open(Person.Joined.size());
  for (std::size_t I = 0; I < Open.size(); ++I) {
    Open[I] = !Person.Joined[I];
  }
  const TMask Outside = ReachFromBorder(Open, Scene.Width, Scene.Height);
  Person.Inside.resize(Outside.size());
  for (std::size_t I = 0; I < Outside.size(); ++I) {
    Person.Inside[I] = !Outside[I];
  }
  return Person;
}

struct TBand {
  std::vector<float> Out; // distance to the person, for pixels outside it
  std::vector<float> In;  // distance to the outside, for pixels of the person
  double OutWidth;
  double InWidth;
  double FaceWidth;
  int Chin;     // below it the person encloses clothes, not gaps between strands
  QRect Region; // where the backdrop is known plain
};

// Alpha from where the pixel lies between the backdrop's colour and the person's colour nearby.
float Projected(const TScene &Scene, std::size_t I, const float *Colour) {
  const QRgb P = reinterpret_cast<const QRgb *>(
      Scene.Image.constScanLine(static_cast<int>(I / Scene.Width)))[I % Scene.Width];
  const float *B = Scene.Backdrop.data() + 3 * I;
  const float Pixel[3] = {static_cast<float>(qRed(P)), static_cast<float>(qGreen(P)),
                          static_cast<float>(qBlue(P))};
  float Dot = 0.0f;
  float Length = 0.0f;
  for (int C = 0; C < 3; ++C) {
    const float FB = Colour[C] - B[C];
    Dot += (Pixel[C] - B[C]) * FB;
    Length += FB * FB;
  }
  if (Length < MinContrast * MinContrast) {
    return -1.0f;
  }
  return std::clamp(Dot / Length, 0.0f, 1.0f);
}

// The person's colour near each pixel, from its pixels well inside, over growing boxes until
// some are found.
std::vector<float> PersonColour(const TScene &Scene, const TMask &Deep, int Radius) {
  std::vector<float> Colour;
  std::vector<float> Weight;
  ChosenMean(Scene.Image, Deep, Radius, Colour, Weight);
  for (int Wider = Radius * 4; Wider < 4 * std::max(Scene.Width, Scene.Height); Wider *= 4) {
    if (std::all_of(Weight.begin(), Weight.end(), [](float W) { return W > 0.5f; })) {
      break;
    }
    std::vector<float> More;
    std::vector<float> MoreWeight;
    ChosenMean(Scene.Image, Deep, Wider, More, MoreWeight);
    for (std::size_t I = 0; I < Weight.size(); ++I) {
      if (Weight[I] <= 0.5f && MoreWeight[I] > 0.5f) {
        std::copy_n(More.begin() + static_cast<std::ptrdiff_t>(3 * I), 3,
                    Colour.begin() + static_cast<std::ptrdiff_t>(3 * I));
        Weight[I] = MoreWeight[I];
      }
    }
  }
  return Colour;
}

// What the person encloses above the chin (gaps between strands) is judged by its colour; below
// it (a collar, a helmet ring's lining) it is taken whole away from its edges.
void Estimate(const TScene &Scene, const TPerson &Person, const TMask &Face, const TBand &Band,
              double Strong, double Quiet, TMatte &Matte) {
  const TMask &Inside = Person.Inside;
  const std::size_t Count = Inside.size();
  TMask Deep(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const bool Whole =
        Person.Joined[I] || (Inside[I] && static_cast<int>(I / Scene.Width) > Band.Chin);
    Deep[I] = Whole && Band.In[I] > Band.InWidth;
  }
  const std::vector<float> Colour = PersonColour(
      Scene, Deep, std::max(3, static_cast<int>(std::lround(ColourRadius * Band.FaceWidth))));
  Matte.Alpha.assign(Count, 0.0f);
  Matte.Trimap.assign(Count, tmBackground);
  for (std::size_t I = 0; I < Count; ++I) {
    const bool FarOut = !Inside[I] && Band.Out[I] > Band.OutWidth;
    const bool Apart =
        FarOut && Scene.Fitted[I] > Strong && Scene.Distance[I] > Strong &&
        !Band.Region.contains(static_cast<int>(I % Scene.Width), static_cast<int>(I / Scene.Width));
    if (Face[I] || Deep[I] || Apart) {
      // Beyond the plain region, what stands apart from the person yet is no backdrop (a flag,
      // a lamp) is kept.
      Matte.Alpha[I] = 1.0f;
      Matte.Trimap[I] = tmForeground;
    } else if (!FarOut) {
      Matte.Trimap[I] = tmUnknown;
      if (Scene.Distance[I] > Quiet) {
        const float A = Projected(Scene, I, Colour.data() + 3 * I);
        Matte.Alpha[I] = A >= 0.0f ? A : (Inside[I] ? 1.0f : 0.0f);
      }
    }
  }
}

TBand MakeBand(const TScene &Scene, const TPerson &Person, const TFaceRegion &Face) {
  TMask Outside(Person.Inside.size());
  for (std::size_t I = 0; I < Outside.size(); ++I) {
    Outside[I] = !Person.Inside[I];
  }
  const double FaceWidth = Face.Bounds().width();
  return {DistanceTo(Person.Inside, Scene.Width, Scene.Height),
          DistanceTo(Outside, Scene.Width, Scene.Height),
          std::max(3.0, BandOutside * FaceWidth),
          std::max(2.0, BandInside * FaceWidth),
          FaceWidth,
          static_cast<int>(Face.Bounds().bottom()),
          {}};
}

QImage Composite(const QImage &Image, const TScene &Scene, const std::vector<float> &Alpha,
                 QRgb Colour) {
  QImage Out = Image.copy();
  const float New[3] = {static_cast<float>(qRed(Colour)), static_cast<float>(qGreen(Colour)),
                        static_cast<float>(qBlue(Colour))};
  for (int Y = 0; Y < Scene.Height; ++Y) {
    auto *Line = reinterpret_cast<QRgb *>(Out.scanLine(Y));
    for (int X = 0; X < Scene.Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Scene.Width + X;
      const float Keep = 1.0f - Alpha[I];
      if (Keep <= 0.0f) {
        continue;
      }
      if (Keep >= 1.0f) {
        Line[X] = Colour | 0xff000000u;
        continue;
      }
      // The person's own colour under the old backdrop, F = (I - (1 - a) B) / a, put over the
      // new one: a F + (1 - a) N = I + (1 - a) (N - B).
      const float *B = Scene.Backdrop.data() + 3 * I;
      const float Old[3] = {static_cast<float>(qRed(Line[X])), static_cast<float>(qGreen(Line[X])),
                            static_cast<float>(qBlue(Line[X]))};
      int C[3];
      for (int K = 0; K < 3; ++K) {
        C[K] = std::clamp(static_cast<int>(std::lround(Old[K] + Keep * (New[K] - B[K]))), 0, 255);
      }
      Line[X] = qRgb(C[0], C[1], C[2]);
    }
  }
  return Out;
}

} // namespace

QRect BackdropRegion(const QRect &CropArea, QSize Image) {
  const int MX = static_cast<int>(std::lround(RegionMargin * CropArea.width()));
  const int MY = static_cast<int>(std::lround(RegionMargin * CropArea.height()));
  return CropArea.adjusted(-MX, -MY, MX, MY).intersected(QRect(QPoint(0, 0), Image));
}

namespace {

TMatte MatteWhole(const QImage &Image, const TMatteRequest &Request) {
  TMatte Matte;
  const TFaceRegion Face(Request.FacePoints);
  if (Face.Empty() || Image.isNull()) {
    return Matte;
  }
  const QSize Size = Image.size();
  Matte.Backdrop =
      FitBackdrop(Image, BackdropRegion(Request.CropArea, Size), Face.BackdropCandidates(Size));
  if (!IsPlain(Matte.Backdrop)) {
    Matte.Outcome = TMatteOutcome::NotPlain;
    return Matte;
  }
  TScene Scene = Measure(Image, Matte.Backdrop);
  const TMask FaceMask = Face.Inside(Size);
  const double Strong = std::max(StrongSigmas * Matte.Backdrop.Noise, StrongFloor);
  TPerson Person = FindPerson(Scene, FaceMask, Strong);
  TBand Band = MakeBand(Scene, Person, Face);
  TMask Backdrop(Person.Inside.size());
  for (std::size_t I = 0; I < Backdrop.size(); ++I) {
    Backdrop[I] = !Person.Inside[I] && Band.Out[I] > Band.OutWidth;
  }
  Localise(Scene, Backdrop,
           std::max(4, static_cast<int>(std::lround(LocalRadius * Face.Bounds().width()))));
  Person = FindPerson(Scene, FaceMask, Strong);
  Band = MakeBand(Scene, Person, Face);
  Band.Region = Matte.Backdrop.Region;
  Estimate(Scene, Person, FaceMask, Band, Strong, BackdropSigmas * Matte.Backdrop.Noise, Matte);
  Matte.Composite = Composite(Image, Scene, Matte.Alpha, Request.Colour);
  Matte.Outcome = TMatteOutcome::Replaced;
  return Matte;
}

// The part's matte laid into the whole image, which keeps its pixels outside the part.
void Embed(const QImage &Image, const QRect &Part, TMatte &Matte) {
  QImage Whole = Image.copy();
  std::vector<float> Alpha(static_cast<std::size_t>(Image.width()) * Image.height(), 1.0f);
  std::vector<unsigned char> Trimap(Alpha.size(), tmForeground);
  for (int Y = 0; Y < Part.height(); ++Y) {
    std::copy_n(Matte.Composite.constScanLine(Y), 4 * Part.width(),
                Whole.scanLine(Part.top() + Y) + 4 * Part.left());
    const std::size_t From = static_cast<std::size_t>(Y) * Part.width();
    const std::size_t To = static_cast<std::size_t>(Part.top() + Y) * Image.width() + Part.left();
    std::copy_n(Matte.Alpha.begin() + static_cast<std::ptrdiff_t>(From), Part.width(),
                Alpha.begin() + static_cast<std::ptrdiff_t>(To));
    std::copy_n(Matte.Trimap.begin() + static_cast<std::ptrdiff_t>(From), Part.width(),
                Trimap.begin() + static_cast<std::ptrdiff_t>(To));
  }
  Matte.Composite = std::move(Whole);
  Matte.Alpha = std::move(Alpha);
  Matte.Trimap = std::move(Trimap);
}

} // namespace

QRect WorkArea(const QRect &CropArea, QSize Image) {
  return CropArea
      .adjusted(-CropArea.width(), -CropArea.height(), CropArea.width(), CropArea.height())
      .intersected(QRect(QPoint(0, 0), Image));
}

TMatte ReplaceBackground(const QImage &Image, const TMatteRequest &Request) {
  const QRect Part = WorkArea(Request.CropArea, Image.size());
  if (Part.isEmpty() || Part == Image.rect()) {
    return MatteWhole(Image, Request);
  }
  TMatteRequest Shifted = Request;
  Shifted.CropArea.translate(-Part.topLeft());
  for (QPointF &P : Shifted.FacePoints) {
    P -= Part.topLeft();
  }
  TMatte Matte = MatteWhole(Image.copy(Part), Shifted);
  Matte.Backdrop.Region.translate(Part.topLeft());
  if (Matte.Outcome == TMatteOutcome::Replaced) {
    Embed(Image, Part, Matte);
  }
  return Matte;
}

} // namespace quadrel
