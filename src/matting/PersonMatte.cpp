// SPDX-License-Identifier: GPL-3.0-or-later
#include "PersonMatte.h"

#include "PersonModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quadrel {

namespace {

// The network's alpha is read as person from one half up.
constexpr float PersonFrom = 0.5f;
// Below this it is surely backdrop, above the other bound surely person.
constexpr float SureBackdrop = 0.1f;
constexpr float SurePerson = 0.9f;
// Less than this share of the face inside the person, or of its surroundings told surely person
// or surely backdrop, and the network has not understood the photo.
constexpr double FaceCovered = 0.5;
constexpr double SureAround = 0.5;
// The surroundings looked at: the face's box widened by this share of its size on each side.
constexpr double AroundShare = 0.75;
// Another face at least this share of whose pixels lie in the chosen face's part is joined to it.
constexpr double OtherFaceJoined = 0.5;
// How far the person's soft edge (hair) may reach beyond its part, in face widths.
constexpr double EdgeReach = 0.04;
// Backdrop samples keep this far from any person, in face widths, at least 2 px.
constexpr double BackdropGap = 0.02;
// The guided filter: its radius in face widths (about the network's own pixel on a view of the
// work area), and how much edge the guide's contrast must show to move alpha (in squared grey
// levels over [0, 1]).
constexpr double FilterRadius = 0.02;
constexpr double FilterEpsilon = 1e-4;
// The backdrop's colour is taken over boxes of this share of the face width, as for a plain one.
constexpr double LocalRadius = 0.15;
constexpr double LocalShare = 0.1;
// The silhouette's outermost pixels hold at most this much of the person: the network's edge is
// no measure of how much of them is person.
constexpr float OutlineAlpha = 0.6f;
// A person's pixels farther than this from the sure backdrop, in face widths, are wholly person,
// reached over a ramp of twice the other.
constexpr double DeepFrom = 0.12;
constexpr double DeepRamp = 0.05;
// Alpha within this of 0 or 1 is taken as sure: fainter than this is the network's blur.
constexpr float SureAlpha = 0.05f;

float Sample(const std::vector<float> &Plane, int Width, int Height, double X, double Y) {
  X = std::clamp(X, 0.0, Width - 1.0);
  Y = std::clamp(Y, 0.0, Height - 1.0);
  const int X0 = static_cast<int>(X);
  const int Y0 = static_cast<int>(Y);
  const int X1 = std::min(X0 + 1, Width - 1);
  const int Y1 = std::min(Y0 + 1, Height - 1);
  const auto FX = static_cast<float>(X - X0);
  const auto FY = static_cast<float>(Y - Y0);
  const auto At = [&](int PX, int PY) { return Plane[static_cast<std::size_t>(PY) * Width + PX]; };
  const float Top = At(X0, Y0) + (At(X1, Y0) - At(X0, Y0)) * FX;
  const float Bottom = At(X0, Y1) + (At(X1, Y1) - At(X0, Y1)) * FX;
  return Top + (Bottom - Top) * FY;
}

// Means over boxes, clipped at the image's edges, for the guided filter: running sums along each
// row, then down each column, on a row's worth of memory beside the result.
class TBoxMeans {
public:
  TBoxMeans(int Width, int Height, int Radius)
      : FWidth(Width), FHeight(Height), FRadius(Radius),
        FAcross(static_cast<std::size_t>(Width) * Height), FColumns(Width), FPerColumn(Width) {
    for (int X = 0; X < Width; ++X) {
      FPerColumn[X] = 1.0 / (std::min(Width - 1, X + Radius) - std::max(0, X - Radius) + 1);
    }
  }

  std::vector<float> Mean(const std::vector<float> &Plane) {
    const int W = FWidth;
    const int R = FRadius;
    for (int Y = 0; Y < FHeight; ++Y) {
      const float *In = Plane.data() + static_cast<std::size_t>(Y) * W;
      float *Out = FAcross.data() + static_cast<std::size_t>(Y) * W;
      double Sum = 0.0;
      for (int X = 0; X < std::min(R, W); ++X) {
        Sum += In[X];
      }
      for (int X = 0; X < W; ++X) {
        if (X + R < W) {
          Sum += In[X + R];
        }
        if (X - R - 1 >= 0) {
          Sum -= In[X - R - 1];
        }
        Out[X] = static_cast<float>(Sum);
      }
    }
    std::fill(FColumns.begin(), FColumns.end(), 0.0);
    for (int Y = 0; Y < std::min(R, FHeight); ++Y) {
      AddRow(Y, 1.0);
    }
    std::vector<float> Means(Plane.size());
    for (int Y = 0; Y < FHeight; ++Y) {
      if (Y + R < FHeight) {
        AddRow(Y + R, 1.0);
      }
      if (Y - R - 1 >= 0) {
        AddRow(Y - R - 1, -1.0);
      }
      const double PerRow = 1.0 / (std::min(FHeight - 1, Y + R) - std::max(0, Y - R) + 1);
      float *Out = Means.data() + static_cast<std::size_t>(Y) * W;
      for (int X = 0; X < W; ++X) {
        Out[X] = static_cast<float>(FColumns[X] * PerRow * FPerColumn[X]);
      }
    }
    return Means;
  }

private:
  void AddRow(int Y, double Sign) {
    const float *Row = FAcross.data() + static_cast<std::size_t>(Y) * FWidth;
    for (int X = 0; X < FWidth; ++X) {
      FColumns[X] += Sign * Row[X];
    }
  }

  int FWidth;
  int FHeight;
  int FRadius;
  std::vector<float> FAcross;
  std::vector<double> FColumns;
  std::vector<double> FPerColumn;
};

// He, Sun and Tang's guided filter (ECCV 2010) of P steered by the grey of Image.
std::vector<float> GuidedFilter(const QImage &Image, const std::vector<float> &P, int Radius,
                                double Epsilon) {
  const int W = Image.width();
  const int H = Image.height();
  std::vector<float> Grey(P.size());
  for (int Y = 0; Y < H; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < W; ++X) {
      Grey[static_cast<std::size_t>(Y) * W + X] = static_cast<float>(qGray(Line[X])) / 255.0f;
    }
  }
  TBoxMeans Box(W, H, Radius);
  std::vector<float> Product(P.size());
  std::vector<float> Square(P.size());
  for (std::size_t I = 0; I < P.size(); ++I) {
    Product[I] = Grey[I] * P[I];
    Square[I] = Grey[I] * Grey[I];
  }
  const std::vector<float> MeanI = Box.Mean(Grey);
  const std::vector<float> MeanP = Box.Mean(P);
  const std::vector<float> MeanIP = Box.Mean(Product);
  const std::vector<float> MeanII = Box.Mean(Square);
  std::vector<float> A(P.size());
  std::vector<float> B(P.size());
  for (std::size_t I = 0; I < P.size(); ++I) {
    const float Variance = MeanII[I] - MeanI[I] * MeanI[I];
    const float Covariance = MeanIP[I] - MeanI[I] * MeanP[I];
    A[I] = Covariance / (Variance + static_cast<float>(Epsilon));
    B[I] = MeanP[I] - A[I] * MeanI[I];
  }
  const std::vector<float> MeanA = Box.Mean(A);
  const std::vector<float> MeanB = Box.Mean(B);
  std::vector<float> Q(P.size());
  for (std::size_t I = 0; I < P.size(); ++I) {
    Q[I] = std::clamp(MeanA[I] * Grey[I] + MeanB[I], 0.0f, 1.0f);
  }
  return Q;
}

double ShareOf(const TMask &Mask, const QRect &Box, int Width) {
  long Count = 0;
  for (int Y = Box.top(); Y <= Box.bottom(); ++Y) {
    for (int X = Box.left(); X <= Box.right(); ++X) {
      Count += Mask[static_cast<std::size_t>(Y) * Width + X] != 0;
    }
  }
  const double Area = static_cast<double>(Box.width()) * Box.height();
  return Area > 0 ? static_cast<double>(Count) / Area : 0.0;
}

// The backdrop's colour from the sure backdrop around each pixel that shows some of it through
// the person (alpha strictly between 0 and 1, the only ones the composite takes it for): over a
// box where it holds enough, else over ever wider boxes, else the mean of all of it.
std::vector<float> LocalBackdrop(const QImage &Image, const TMask &Backdrop,
                                 const std::vector<float> &Alpha, int Radius) {
  const int W = Image.width();
  const int H = Image.height();
  std::vector<float> Colour(3 * static_cast<std::size_t>(W) * H, 0.0f);
  const TCoarseSums Coarse(Image, Backdrop, Radius);
  TChosenSum All{};
  for (int Y = 0; Y < H; ++Y) {
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < W; ++X) {
      if (Backdrop[static_cast<std::size_t>(Y) * W + X]) {
        All[0] += qRed(Line[X]);
        All[1] += qGreen(Line[X]);
        All[2] += qBlue(Line[X]);
        ++All[3];
      }
    }
  }
  float Whole[3];
  const bool AnyBackdrop = MeanOf(All, Whole);
  TBoxRows Boxes(Image, Backdrop, Radius);
  const auto Enough = static_cast<std::uint32_t>(LocalShare * (2 * Radius + 1) * (2 * Radius + 1));
  for (int Y = 0; Y < H; ++Y) {
    const std::vector<TChosenSum> &Sums = Boxes.Next();
    const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < W; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * W + X;
      if (Alpha[I] <= 0.0f || Alpha[I] >= 1.0f) {
        continue;
      }
      float *C = Colour.data() + 3 * I;
      if (Sums[X][3] >= std::max<std::uint32_t>(Enough, 1) && MeanOf(Sums[X], C)) {
        continue;
      }
      bool Found = false;
      for (int Wider = Radius * 2; !Found && Wider < 2 * std::max(W, H); Wider *= 2) {
        Found = Coarse.MeanAround(X, Y, Wider, C);
      }
      if (!Found) {
        if (AnyBackdrop) {
          std::copy_n(Whole, 3, C);
        } else {
          C[0] = static_cast<float>(qRed(Line[X]));
          C[1] = static_cast<float>(qGreen(Line[X]));
          C[2] = static_cast<float>(qBlue(Line[X]));
        }
      }
    }
  }
  return Colour;
}

} // namespace

std::vector<float> ModelAlpha(const TPersonModel &Model, const QImage &Image) {
  const QSize In = Model.InputSize();
  const QImage Scaled = Image.scaled(In, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  const std::vector<float> Small = Model.Run(Scaled);
  const int W = Image.width();
  const int H = Image.height();
  std::vector<float> Alpha(static_cast<std::size_t>(W) * H);
  const double SX = static_cast<double>(In.width()) / W;
  const double SY = static_cast<double>(In.height()) / H;
  for (int Y = 0; Y < H; ++Y) {
    const double FY = (Y + 0.5) * SY - 0.5;
    for (int X = 0; X < W; ++X) {
      Alpha[static_cast<std::size_t>(Y) * W + X] =
          Sample(Small, In.width(), In.height(), (X + 0.5) * SX - 0.5, FY);
    }
  }
  return Alpha;
}

namespace {

// Whether one of Others lies in Part: another person joined to the chosen one. A face whose
// middle lies on the chosen one's is the same face found twice.
bool JoinsAnother(const TMask &Part, const TFaceRegion &Face, QSize Size,
                  const std::vector<std::vector<QPointF>> &Others) {
  for (const std::vector<QPointF> &Points : Others) {
    const TFaceRegion Other(Points);
    if (Other.Empty() || Face.Bounds().contains(Other.Bounds().center())) {
      continue;
    }
    const TMask Inside = Other.Inside(Size);
    long Pixels = 0;
    long InPart = 0;
    for (std::size_t I = 0; I < Inside.size(); ++I) {
      Pixels += Inside[I];
      InPart += Inside[I] && Part[I];
    }
    if (Pixels > 0 && static_cast<double>(InPart) >= OtherFaceJoined * Pixels) {
      return true;
    }
  }
  return false;
}

} // namespace

TPersonPart PartOfFace(const std::vector<float> &Coarse, const TFaceRegion &Face, QSize Size,
                       const std::vector<std::vector<QPointF>> &OtherFaces) {
  TPersonPart Part;
  const int W = Size.width();
  const int H = Size.height();
  if (Face.Empty() || Size.isEmpty()) {
    Part.Verdict = TMatteOutcome::NoFace;
    return Part;
  }
  const TMask FaceMask = Face.Inside(Size);
  TMask Person(Coarse.size());
  TMask Any(Coarse.size());
  TMask Sure(Coarse.size());
  long FacePixels = 0;
  long FaceInPerson = 0;
  TMask Seeds(Coarse.size());
  for (std::size_t I = 0; I < Coarse.size(); ++I) {
    Person[I] = Coarse[I] >= PersonFrom;
    Any[I] = Coarse[I] >= SureBackdrop;
    Sure[I] = (Coarse[I] < SureBackdrop || Coarse[I] > SurePerson) && !FaceMask[I];
    FacePixels += FaceMask[I];
    FaceInPerson += FaceMask[I] && Person[I];
    Seeds[I] = FaceMask[I] && Person[I];
  }
  const QRectF Bounds = Face.Bounds();
  const QRect Image(0, 0, W, H);
  const QRect Around = Bounds
                           .adjusted(-AroundShare * Bounds.width(), -AroundShare * Bounds.height(),
                                     AroundShare * Bounds.width(), AroundShare * Bounds.height())
                           .toAlignedRect()
                           .intersected(Image);
  if (FacePixels == 0 || static_cast<double>(FaceInPerson) < FaceCovered * FacePixels ||
      ShareOf(Sure, Around, W) < SureAround) {
    Part.Verdict = TMatteOutcome::Unreliable;
    return Part;
  }
  Part.Person = Reach(Seeds, Person, W, H);
  if (JoinsAnother(Part.Person, Face, Size, OtherFaces)) {
    Part.Verdict = TMatteOutcome::SeveralPeople;
    return Part;
  }
  const double FW = Bounds.width();
  TChamfer Chamfer(W, H);
  const TMask NearAny = Chamfer.Near(Any, 1, std::max(2.0, BackdropGap * FW));
  Part.Backdrop.resize(Coarse.size());
  for (std::size_t I = 0; I < Coarse.size(); ++I) {
    Part.Backdrop[I] = !NearAny[I];
  }
  return Part;
}

void SoftenOutline(std::vector<float> &Alpha, const TMask &Face, int Width, int Height,
                   float Held) {
  std::vector<std::size_t> Outer;
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Width + X;
      // Alpha below one already lets the new colour through.
      if (Alpha[I] < 1.0f || Face[I]) {
        continue;
      }
      const bool Open =
          (X > 0 && Alpha[I - 1] <= 0.0f) || (X + 1 < Width && Alpha[I + 1] <= 0.0f) ||
          (Y > 0 && Alpha[I - Width] <= 0.0f) || (Y + 1 < Height && Alpha[I + Width] <= 0.0f);
      if (Open) {
        Outer.push_back(I);
      }
    }
  }
  for (const std::size_t I : Outer) {
    Alpha[I] = Held;
  }
}

QImage CompositeOver(const QImage &Image, const std::vector<float> &Backdrop,
                     const std::vector<float> &Alpha, QRgb Colour) {
  QImage Out = Image.copy();
  const int W = Image.width();
  const float New[3] = {static_cast<float>(qRed(Colour)), static_cast<float>(qGreen(Colour)),
                        static_cast<float>(qBlue(Colour))};
  for (int Y = 0; Y < Image.height(); ++Y) {
    auto *Line = reinterpret_cast<QRgb *>(Out.scanLine(Y));
    for (int X = 0; X < W; ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * W + X;
      const float Keep = 1.0f - Alpha[I];
      if (Keep <= 0.0f) {
        continue;
      }
      if (Keep >= 1.0f) {
        Line[X] = Colour | 0xff000000u;
        continue;
      }
      // The person's own colour under the old backdrop, F = (I - (1 - a) B) / a, put over the
      // new one: a F + (1 - a) N = I + (1 - a) (N - B). A backdrop taken lighter or darker than
      // the one behind the pixel puts F beyond what a colour can be, and dark hair before a
      // light door frame would turn darker than the hair itself: F stays a colour.
      const float *B = Backdrop.data() + 3 * I;
      const float Old[3] = {static_cast<float>(qRed(Line[X])), static_cast<float>(qGreen(Line[X])),
                            static_cast<float>(qBlue(Line[X]))};
      const float Own = 1.0f - Keep;
      int C[3];
      for (int K = 0; K < 3; ++K) {
        const float Lowest = Keep * New[K];
        const float Out =
            std::clamp(Old[K] + Keep * (New[K] - B[K]), Lowest, Lowest + Own * 255.0f);
        C[K] = std::clamp(static_cast<int>(std::lround(Out)), 0, 255);
      }
      Line[X] = qRgb(C[0], C[1], C[2]);
    }
  }
  return Out;
}

namespace {

// How surely each pixel is wholly person because the part holds it far from any backdrop: a
// person lets the backdrop through only at its edge, and the network's doubt over a coat or a
// shirt of the backdrop's shade, deep inside, is no transparency. It rises smoothly from 0 to 1
// between DeepFrom and DeepFrom + 2 DeepRamp face widths from the sure backdrop, so no seam shows.
// A smooth rise needs no more than a few pixels a step: it is measured on blocks of the photo and
// read back between them.
class TDeepInside {
public:
  TDeepInside(const std::vector<float> &Coarse, const TMask &Person, int W, int H,
              double FaceWidth) {
    const int Ramp = std::max(2, static_cast<int>(std::lround(DeepRamp * FaceWidth)));
    FStep = std::clamp(Ramp / 2, 1, 4);
    FWidth = (W + FStep - 1) / FStep;
    FHeight = (H + FStep - 1) / FStep;
    const std::size_t Blocks = static_cast<std::size_t>(FWidth) * FHeight;
    // A block with any sure backdrop counts as backdrop; one is the person's by its middle.
    TMask Out(Blocks);
    TMask Held(Blocks);
    for (int Y = 0; Y < H; ++Y) {
      const std::size_t Row = static_cast<std::size_t>(Y / FStep) * FWidth;
      for (int X = 0; X < W; ++X) {
        const std::size_t I = static_cast<std::size_t>(Y) * W + X;
        Out[Row + X / FStep] |= static_cast<unsigned char>(Coarse[I] < SureBackdrop);
      }
    }
    for (int BY = 0; BY < FHeight; ++BY) {
      const int Y = std::min(H - 1, BY * FStep + FStep / 2);
      for (int BX = 0; BX < FWidth; ++BX) {
        const int X = std::min(W - 1, BX * FStep + FStep / 2);
        Held[static_cast<std::size_t>(BY) * FWidth + BX] =
            Person[static_cast<std::size_t>(Y) * W + X];
      }
    }
    const int R = std::max(1, static_cast<int>(std::lround(static_cast<double>(Ramp) / FStep)));
    const double Limit = (DeepFrom * FaceWidth + Ramp) / FStep;
    const TMask NearOut = TChamfer(FWidth, FHeight).Near(Out, 1, std::max(2.0 * R, Limit));
    // The share of deep blocks over the box around each.
    std::vector<float> Deep(Blocks);
    for (std::size_t I = 0; I < Blocks; ++I) {
      Deep[I] = Held[I] && !NearOut[I] ? 1.0f : 0.0f;
    }
    FShare = TBoxMeans(FWidth, FHeight, R).Mean(Deep);
  }

  float At(int X, int Y) const {
    return Sample(FShare, FWidth, FHeight, (X + 0.5) / FStep - 0.5, (Y + 0.5) / FStep - 0.5);
  }

private:
  int FStep = 1;
  int FWidth = 0;
  int FHeight = 0;
  std::vector<float> FShare;
};

} // namespace

void MatteFromPerson(const QImage &Image, const TMatteRequest &Request, const TFaceRegion &Face,
                     const std::vector<float> &Coarse, const TPersonPart &Part, TMatte &Matte) {
  const int W = Image.width();
  const int H = Image.height();
  const double FW = Face.Bounds().width();
  TChamfer Chamfer(W, H);
  // The part and the soft edge around it; other people and objects drop out.
  const TMask Reach = Chamfer.Near(Part.Person, 1, std::max(4.0, EdgeReach * FW));
  std::vector<float> Alpha(Coarse.size());
  TMask Edge(Coarse.size());
  for (std::size_t I = 0; I < Coarse.size(); ++I) {
    Alpha[I] = Reach[I] ? Coarse[I] : 0.0f;
    Edge[I] = Alpha[I] > SureAlpha && Alpha[I] < 1.0f - SureAlpha;
  }
  // The network's pixels are larger than the photo's: the edge follows the photo's own.
  const double Scale = static_cast<double>(W) / 384.0;
  const int Radius =
      std::max(2, static_cast<int>(std::lround(FilterRadius * std::max(1.0, Scale))));
  const TMask Band = Chamfer.Near(Edge, 1, Radius);
  const std::vector<float> Refined = GuidedFilter(Image, Alpha, Radius, FilterEpsilon);
  const TDeepInside Deep(Coarse, Part.Person, W, H, FW);
  const TMask FaceMask = Face.Inside(Image.size());
  for (std::size_t I = 0; I < Alpha.size(); ++I) {
    if (FaceMask[I]) {
      Alpha[I] = 1.0f;
    } else if (Band[I] && Reach[I]) {
      Alpha[I] = Refined[I];
    }
    if (Alpha[I] < 1.0f && Coarse[I] >= SureBackdrop) {
      Alpha[I] = std::max(Alpha[I], Deep.At(static_cast<int>(I % W), static_cast<int>(I / W)));
    }
    if (Alpha[I] < SureAlpha) {
      Alpha[I] = 0.0f;
    } else if (Alpha[I] > 1.0f - SureAlpha) {
      Alpha[I] = 1.0f;
    }
  }
  SoftenOutline(Alpha, FaceMask, W, H, OutlineAlpha);
  Matte.Trimap.assign(Alpha.size(), tmUnknown);
  for (std::size_t I = 0; I < Alpha.size(); ++I) {
    if (Alpha[I] <= 0.0f) {
      Matte.Trimap[I] = tmBackground;
    } else if (Alpha[I] >= 1.0f) {
      Matte.Trimap[I] = tmForeground;
    }
  }
  const std::vector<float> Backdrop = LocalBackdrop(
      Image, Part.Backdrop, Alpha, std::max(4, static_cast<int>(std::lround(LocalRadius * FW))));
  Matte.Composite = CompositeOver(Image, Backdrop, Alpha, Request.Colour);
  Matte.Alpha = std::move(Alpha);
  Matte.Outcome = TMatteOutcome::Replaced;
}

} // namespace quadrel
