// SPDX-License-Identifier: GPL-3.0-or-later
#include "Matte.h"

#include "FaceRegion.h"
#include "MattePlanes.h"
#include "PersonMatte.h"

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
// of the silhouette inside, as deep as a soft hair edge reaches; never thinner than a few pixels.
// Below the chin the edges are clothes' and skin's, sharp: a deeper band there only lets the
// texture's noise in.
constexpr double BandOutside = 0.03;
constexpr double BandInside = 0.03;
constexpr double BandInsideBelowChin = 0.02;
// Above the brows strands cross and enclose the backdrop in gaps of a few pixels whatever the
// photo's size: there the band inside is never thinner than this, in pixels.
constexpr double HairBandPixels = 4.5;
// An alpha this close to one is the texture's noise on a pixel wholly of the person.
constexpr float WholeWithin = 0.1f;
// The outermost pixels taken wholly as person hold this much of it: their colour says they are
// mostly person, yet they lie over the edge.
constexpr float OutlineAlpha = 0.9f;
// Person colours are averaged over this share of the face width to stand for a strand's colour.
constexpr double ColourRadius = 0.05;
// The backdrop's colour is also taken locally, over boxes of this share of the face width, to
// follow a mottled studio backdrop that a quadratic cannot.
constexpr double LocalRadius = 0.15;
// A box with fewer backdrop pixels than this share keeps the fitted colour.
constexpr double LocalShare = 0.1;
// Between the brows and the hairline the person encloses skin, whatever its colour: a highlight
// there may match the backdrop. From a fifth of the face's height above the landmarks' top (the
// astronaut's highlights lie within it; the generated scenes' hair edge starts a third above) to
// a quarter below it, between the brows' arcs.
constexpr double ForeheadAbove = 0.2;
constexpr double ForeheadBelow = 0.25;
// Below this distance between person and backdrop colour, alpha cannot be told from colour.
constexpr double MinContrast = 20.0;
// Where a head and body always are, in face heights and widths around the landmarks' box: the
// temples, from a fifth of a face height above the brows to halfway down the face, the whole box
// wide; the chest, from 0.6 to 1.2 face heights below the chin, a face width wide. More than this
// share of either taken as backdrop is a lost part of the person. On the packages' portraits
// (scripts/portraits) the plain path's good mattes lose at most 0.001 of either; Aksel
// Andersson, in a dark coat with one cheek in shadow before a dark brown backdrop, lost 0.07 of
// the temples and 0.2 of the chest.
constexpr double TemplesAbove = 0.2;
constexpr double TemplesBelow = 0.5;
constexpr double ChestHalfWidth = 0.5;
constexpr double ChestFrom = 0.6;
constexpr double ChestTo = 1.2;
constexpr double LostShare = 0.1;
// The network's alpha from which a pixel is surely person.
constexpr float NetworkSure = 0.9f;

struct TScene {
  const QImage &Image;
  int Width;
  int Height;
  std::vector<float> Backdrop; // R, G, B per pixel
  std::vector<float> Distance; // to the backdrop, in levels
};

float ColourDistance(QRgb Pixel, const float *Backdrop) {
  const float DR = static_cast<float>(qRed(Pixel)) - Backdrop[0];
  const float DG = static_cast<float>(qGreen(Pixel)) - Backdrop[1];
  const float DB = static_cast<float>(qBlue(Pixel)) - Backdrop[2];
  return std::sqrt(DR * DR + DG * DG + DB * DB);
}

TScene Measure(const QImage &Image, const TBackdropFit &Fit) {
  TScene Scene{Image, Image.width(), Image.height(), {}, {}};
  const std::size_t Count = static_cast<std::size_t>(Scene.Width) * Scene.Height;
  Scene.Backdrop.resize(3 * Count);
  Scene.Distance.resize(Count);
  std::vector<double> Us(static_cast<std::size_t>(Scene.Width));
  for (int X = 0; X < Scene.Width; ++X) {
    Us[X] = Fit.U(X);
  }
  for (int Y = 0; Y < Scene.Height; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    const TBackdropFit::TRow Row = Fit.Row(Y);
    float *B = Scene.Backdrop.data() + 3 * static_cast<std::size_t>(Y) * Scene.Width;
    float *D = Scene.Distance.data() + static_cast<std::size_t>(Y) * Scene.Width;
    for (int X = 0; X < Scene.Width; ++X) {
      Row.At(Us[X], B + 3 * X);
      D[X] = ColourDistance(Line[X], B + 3 * X);
    }
  }
  return Scene;
}

// The backdrop's colour near each pixel from the backdrop pixels around it, where there are
// enough of them, and the distances to it.
void Localise(TScene &Scene, const TMask &Backdrop, int Radius) {
  TBoxRows Boxes(Scene.Image, Backdrop, Radius);
  const float Enough = static_cast<float>(LocalShare * (2 * Radius + 1) * (2 * Radius + 1));
  for (int Y = 0; Y < Scene.Height; ++Y) {
    const std::vector<TChosenSum> &Sums = Boxes.Next();
    const auto *Line = reinterpret_cast<const QRgb *>(Scene.Image.constScanLine(Y));
    for (int X = 0; X < Scene.Width; ++X) {
      if (static_cast<float>(Sums[X][3]) < Enough) {
        continue;
      }
      const std::size_t I = static_cast<std::size_t>(Y) * Scene.Width + X;
      float *B = Scene.Backdrop.data() + 3 * I;
      MeanOf(Sums[X], B);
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
  Person.Inside = Enclosed(Person.Joined, Scene.Width, Scene.Height);
  return Person;
}

struct TBand {
  TMask Near; // within the band's width outside the person, or the person
  // Within the band's width (deeper above the brows) of a pixel not joined to the face, or one:
  // beside the backdrop that crossing strands enclose as much as beside the outline.
  TMask Edge;
  TMask SharpEdge; // within the sharp band's width inside the person, or outside it
  double FaceWidth;
  int Chin;       // below it the person encloses clothes, not gaps between strands
  QRect Forehead; // what the person encloses there is skin
  QRect Region;   // where the backdrop is known plain
};

// Alpha from where the pixel lies between the backdrop's colour and the person's colour nearby.
float Projected(QRgb P, const float *B, const float *Colour) {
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

// The person's colour near (X, Y), from its pixels well inside, over growing boxes until some
// are found; black when there are none. Beyond the first box, which is taken pixel by pixel,
// the boxes are taken coarsely, over cells of its size.
struct TPersonColours {
  const QImage &Image;
  const TMask &Deep;
  TCoarseSums Coarse;
  int Radius;
  int Largest;

  void At(int X, int Y, float *Colour) const {
    if (MeanOf(BoxSum(Image, Deep, X, Y, Radius), Colour)) {
      return;
    }
    for (int Wider = Radius * 4; Wider < Largest; Wider *= 4) {
      if (Coarse.MeanAround(X, Y, Wider, Colour)) {
        return;
      }
    }
  }
};

// What the person encloses above the chin (gaps between strands) is judged by its colour; below
// it (a collar, a helmet ring's lining) and on the forehead it is taken whole away from its
// sharp edge.
TMask DeepInside(const TScene &Scene, const TPerson &Person, const TBand &Band) {
  TMask Deep(Person.Inside.size());
  for (int Y = 0; Y < Scene.Height; ++Y) {
    const std::size_t Row = static_cast<std::size_t>(Y) * Scene.Width;
    const bool BelowChin = Y > Band.Chin;
    const bool ForeheadRow = Y >= Band.Forehead.top() && Y <= Band.Forehead.bottom();
    for (int X = 0; X < Scene.Width; ++X) {
      const std::size_t I = Row + X;
      const bool Skin = ForeheadRow && X >= Band.Forehead.left() && X <= Band.Forehead.right();
      if (BelowChin || Skin) {
        Deep[I] = Person.Inside[I] && !Band.SharpEdge[I];
      } else {
        Deep[I] = Person.Joined[I] && !Band.Edge[I];
      }
    }
  }
  return Deep;
}

// FitStrong: far from the fitted backdrop, before the local colours.
void Estimate(const TScene &Scene, const TPerson &Person, const TMask &FitStrong, const TMask &Face,
              const TBand &Band, double Strong, double Quiet, TMatte &Matte) {
  const TMask &Inside = Person.Inside;
  const TMask Deep = DeepInside(Scene, Person, Band);
  const int Radius = std::max(3, static_cast<int>(std::lround(ColourRadius * Band.FaceWidth)));
  const TPersonColours Colours{Scene.Image, Deep, TCoarseSums(Scene.Image, Deep, Radius), Radius,
                               4 * std::max(Scene.Width, Scene.Height)};
  Matte.Alpha.assign(Inside.size(), 0.0f);
  Matte.Trimap.assign(Inside.size(), tmBackground);
  for (int Y = 0; Y < Scene.Height; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Scene.Image.constScanLine(Y));
    const bool InRows = Y >= Band.Region.top() && Y <= Band.Region.bottom();
    for (int X = 0; X < Scene.Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Scene.Width + X;
      const bool FarOut = !Band.Near[I];
      const bool Plain = InRows && X >= Band.Region.left() && X <= Band.Region.right();
      const bool Apart = FarOut && FitStrong[I] && Scene.Distance[I] > Strong && !Plain;
      if (Face[I] || Deep[I] || Apart) {
        // Beyond the plain region, what stands apart from the person yet is no backdrop (a flag,
        // a lamp) is kept.
        Matte.Alpha[I] = 1.0f;
        Matte.Trimap[I] = tmForeground;
      } else if (!FarOut) {
        Matte.Trimap[I] = tmUnknown;
        if (Scene.Distance[I] > Quiet) {
          float Colour[3];
          Colours.At(X, Y, Colour);
          const float A = Projected(Line[X], Scene.Backdrop.data() + 3 * I, Colour);
          if (A < 0.0f) {
            Matte.Alpha[I] = Inside[I] ? 1.0f : 0.0f;
          } else {
            Matte.Alpha[I] = A >= 1.0f - WholeWithin ? 1.0f : A;
          }
        }
      }
    }
  }
}

QRect Forehead(const TFaceRegion &Face) {
  const QRectF Bounds = Face.Bounds();
  return QRectF(Bounds.left(), Bounds.top() - ForeheadAbove * Bounds.height(), Bounds.width(),
                (ForeheadAbove + ForeheadBelow) * Bounds.height())
      .toAlignedRect();
}

TMask NearPerson(const TPerson &Person, const TFaceRegion &Face, TChamfer &Chamfer) {
  return Chamfer.Near(Person.Inside, 1, std::max(3.0, BandOutside * Face.Bounds().width()));
}

TBand MakeBand(const TPerson &Person, const TFaceRegion &Face, TChamfer &Chamfer) {
  const double FaceWidth = Face.Bounds().width();
  const double SharpWidth = std::max(2.0, BandInsideBelowChin * FaceWidth);
  const int Brows = std::clamp(static_cast<int>(Face.Bounds().top()), 0, Chamfer.Height());
  std::vector<double> InWidths(static_cast<std::size_t>(Chamfer.Height()),
                               std::max(2.0, BandInside * FaceWidth));
  std::fill_n(InWidths.begin(), Brows, std::max(HairBandPixels, BandInside * FaceWidth));
  return {NearPerson(Person, Face, Chamfer),
          Chamfer.Near(Person.Joined, 0, InWidths),
          Chamfer.Near(Person.Inside, 0, SharpWidth),
          FaceWidth,
          static_cast<int>(Face.Bounds().bottom()),
          Forehead(Face),
          {}};
}

QImage Composite(const QImage &Image, const TScene &Scene, const std::vector<float> &Alpha,
                 QRgb Colour) {
  return CompositeOver(Image, Scene.Backdrop, Alpha, Colour);
}

} // namespace

QRect BackdropRegion(const QRect &CropArea, QSize Image) {
  const int MX = static_cast<int>(std::lround(RegionMargin * CropArea.width()));
  const int MY = static_cast<int>(std::lround(RegionMargin * CropArea.height()));
  return CropArea.adjusted(-MX, -MY, MX, MY).intersected(QRect(QPoint(0, 0), Image));
}

namespace {

// Where the backdrop is sampled: outside the head, and with the network's person only where it
// says backdrop, so shoulders, a hat brim or a raised hand stay out. When it leaves too little,
// the head's region alone.
TSampleMask SampleMask(const TFaceRegion &Face, QSize Size, const TPersonPart *Part) {
  TSampleMask Usable = Face.BackdropCandidates(Size);
  if (Part == nullptr || Part->Backdrop.empty()) {
    return Usable;
  }
  TSampleMask Narrow(Usable.size());
  long Before = 0;
  long After = 0;
  for (std::size_t I = 0; I < Usable.size(); ++I) {
    Narrow[I] = Usable[I] && Part->Backdrop[I];
    Before += Usable[I];
    After += Narrow[I];
  }
  return After * 5 >= Before ? Narrow : Usable;
}

// Whether a plain backdrop's matte took much of the temples or the chest as backdrop: it has met
// a person of the backdrop's own colour, which colour alone cannot tell apart. Where the photo
// does not show them, it cannot say.
bool LosesPartOfThePerson(const std::vector<float> &Alpha, const TFaceRegion &Face, QSize Size) {
  const QRectF B = Face.Bounds();
  const QRect Image(QPoint(0, 0), Size);
  const std::vector<unsigned char> Inside = Face.Inside(Size);
  const auto Lost = [&](const QRectF &Box) {
    const QRect Area = Box.toAlignedRect();
    const QRect Seen = Area.intersected(Image);
    // A box mostly beyond the photo cannot vouch for the person there (a close-up cut below the
    // chin, a black shirt before a black room): the network is asked.
    if (Seen.isEmpty() || 2L * Seen.width() * Seen.height() < 1L * Area.width() * Area.height()) {
      return 1.0;
    }
    long Gone = 0;
    for (int Y = Seen.top(); Y <= Seen.bottom(); ++Y) {
      for (int X = Seen.left(); X <= Seen.right(); ++X) {
        const std::size_t I = static_cast<std::size_t>(Y) * Size.width() + X;
        Gone += !Inside[I] && Alpha[I] <= 0.0f;
      }
    }
    return static_cast<double>(Gone) / (static_cast<double>(Seen.width()) * Seen.height());
  };
  const QRectF Temples(B.left(), B.top() - TemplesAbove * B.height(), B.width(),
                       (TemplesAbove + TemplesBelow) * B.height());
  const QRectF Chest(B.center().x() - ChestHalfWidth * B.width(),
                     B.bottom() + ChestFrom * B.height(), 2 * ChestHalfWidth * B.width(),
                     (ChestTo - ChestFrom) * B.height());
  return Lost(Temples) > LostShare || Lost(Chest) > LostShare;
}

TMatte MatteWhole(const QImage &Image, const TMatteRequest &Request,
                  const std::vector<float> *Given) {
  TMatte Matte;
  const TFaceRegion Face(Request.FacePoints);
  if (Face.Empty() || Image.isNull()) {
    return Matte;
  }
  const QSize Size = Image.size();
  const QRect Region = BackdropRegion(Request.CropArea, Size);
  Matte.Backdrop = FitBackdrop(Image, Region, Face.BackdropCandidates(Size));
  // The network only when needed: a backdrop found plain as it is needs none of it.
  std::vector<float> Coarse;
  const auto Network = [&]() -> const std::vector<float> & {
    if (Coarse.empty() && Given != nullptr) {
      Coarse = *Given;
    } else if (Coarse.empty() && Request.Model != nullptr) {
      Coarse = ModelAlpha(*Request.Model, Image);
    }
    return Coarse;
  };
  if (!IsPlain(Matte.Backdrop)) {
    if (Network().empty()) {
      Matte.Outcome = TMatteOutcome::NotPlain;
      return Matte;
    }
    const TPersonPart Part = PartOfFace(Coarse, Face, Size, Request.OtherFaces);
    if (Part.Verdict != TMatteOutcome::Replaced) {
      Matte.Outcome = Part.Verdict;
      return Matte;
    }
    // Shoulders, a hat brim or a raised hand among the samples make a plain backdrop look
    // patterned: sampled where the network sees no person, it may be plain after all.
    Matte.Backdrop = FitBackdrop(Image, Region, SampleMask(Face, Size, &Part));
    if (!IsPlain(Matte.Backdrop)) {
      MatteFromPerson(Image, Request, Face, Coarse, Part, Matte);
      return Matte;
    }
  }
  TScene Scene = Measure(Image, Matte.Backdrop);
  const TMask FaceMask = Face.Inside(Size);
  const double Strong = std::max(StrongSigmas * Matte.Backdrop.Noise, StrongFloor);
  TPerson Person = FindPerson(Scene, FaceMask, Strong);
  TChamfer Chamfer(Scene.Width, Scene.Height);
  TMask Backdrop = NearPerson(Person, Face, Chamfer);
  for (unsigned char &B : Backdrop) {
    B = !B;
  }
  Localise(Scene, Backdrop,
           std::max(4, static_cast<int>(std::lround(LocalRadius * Face.Bounds().width()))));
  const TMask FitStrong = std::move(Person.Strong);
  Person = FindPerson(Scene, FaceMask, Strong);
  TBand Band = MakeBand(Person, Face, Chamfer);
  Band.Region = Matte.Backdrop.Region;
  Estimate(Scene, Person, FitStrong, FaceMask, Band, Strong, BackdropSigmas * Matte.Backdrop.Noise,
           Matte);
  if (LosesPartOfThePerson(Matte.Alpha, Face, Size) && !Network().empty()) {
    // The network tells the person by shape where colour cannot: what it is sure of is kept
    // whole. Where it is unsure the backdrop is plain, and the colour's matte stands.
    const TPersonPart Part = PartOfFace(Coarse, Face, Size, Request.OtherFaces);
    if (Part.Verdict != TMatteOutcome::Replaced) {
      Matte = TMatte{Part.Verdict, {}, {}, {}, Matte.Backdrop};
      return Matte;
    }
    for (std::size_t I = 0; I < Matte.Alpha.size(); ++I) {
      if (Part.Person[I] && Coarse[I] >= NetworkSure) {
        Matte.Alpha[I] = 1.0f;
        Matte.Trimap[I] = tmForeground;
      }
    }
  }
  SoftenOutline(Matte.Alpha, FaceMask, Scene.Width, Scene.Height, OutlineAlpha);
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

TMatteRequest ForPart(const TMatteRequest &Request, QPoint Origin) {
  TMatteRequest Shifted = Request;
  Shifted.CropArea.translate(-Origin);
  for (QPointF &P : Shifted.FacePoints) {
    P -= Origin;
  }
  for (std::vector<QPointF> &Other : Shifted.OtherFaces) {
    for (QPointF &P : Other) {
      P -= Origin;
    }
  }
  return Shifted;
}

QRect WorkArea(const QRect &CropArea, QSize Image) {
  return CropArea
      .adjusted(-CropArea.width(), -CropArea.height(), CropArea.width(), CropArea.height())
      .intersected(QRect(QPoint(0, 0), Image));
}

namespace {

TMatte ReplaceIn(const QImage &Image, const TMatteRequest &Request,
                 const std::vector<float> *Person) {
  const QRect Part = WorkArea(Request.CropArea, Image.size());
  if (Part.isEmpty() || Part == Image.rect()) {
    return MatteWhole(Image, Request, Person);
  }
  std::vector<float> PartPerson;
  if (Person != nullptr) {
    PartPerson.resize(static_cast<std::size_t>(Part.width()) * Part.height());
    for (int Y = 0; Y < Part.height(); ++Y) {
      std::copy_n(Person->begin() + static_cast<std::ptrdiff_t>(Part.top() + Y) * Image.width() +
                      Part.left(),
                  Part.width(), PartPerson.begin() + static_cast<std::ptrdiff_t>(Y) * Part.width());
    }
  }
  TMatte Matte = MatteWhole(Image.copy(Part), ForPart(Request, Part.topLeft()),
                            Person ? &PartPerson : nullptr);
  Matte.Backdrop.Region.translate(Part.topLeft());
  if (Matte.Outcome == TMatteOutcome::Replaced) {
    Embed(Image, Part, Matte);
  }
  return Matte;
}

} // namespace

TMatte ReplaceBackground(const QImage &Image, const TMatteRequest &Request) {
  return ReplaceIn(Image, Request, nullptr);
}

TMatte ReplaceBackground(const QImage &Image, const TMatteRequest &Request,
                         const std::vector<float> &Person) {
  return ReplaceIn(Image, Request, &Person);
}

} // namespace quadrel
