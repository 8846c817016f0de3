// SPDX-License-Identifier: GPL-3.0-or-later
#include "PersonMatte.h"

#include "FaceRegion.h"
#include "Matte.h"
#include "MattePlanes.h"
#include "MatteScenes.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace quadrel::test {
namespace {

constexpr int Width = 480;
constexpr int Height = 640;
constexpr QRgb Blue = 0xff438edb;

// What the network gives: the person's alpha at a quarter of the photo's resolution, drawn back
// up, so its edge is soft and a few pixels off.
std::vector<float> Coarse(const std::vector<float> &Alpha, int W, int H) {
  constexpr int Step = 4;
  const int SW = W / Step;
  const int SH = H / Step;
  std::vector<float> Small(static_cast<std::size_t>(SW) * SH);
  for (int Y = 0; Y < SH; ++Y) {
    for (int X = 0; X < SW; ++X) {
      float Sum = 0.0f;
      for (int DY = 0; DY < Step; ++DY) {
        for (int DX = 0; DX < Step; ++DX) {
          Sum += Alpha[static_cast<std::size_t>(Y * Step + DY) * W + X * Step + DX];
        }
      }
      Small[static_cast<std::size_t>(Y) * SW + X] = Sum / (Step * Step);
    }
  }
  std::vector<float> Out(Alpha.size());
  for (int Y = 0; Y < H; ++Y) {
    const double FY = std::clamp((Y + 0.5) / Step - 0.5, 0.0, SH - 1.0);
    const int Y0 = static_cast<int>(FY);
    const int Y1 = std::min(Y0 + 1, SH - 1);
    for (int X = 0; X < W; ++X) {
      const double FX = std::clamp((X + 0.5) / Step - 0.5, 0.0, SW - 1.0);
      const int X0 = static_cast<int>(FX);
      const int X1 = std::min(X0 + 1, SW - 1);
      const auto At = [&](int PX, int PY) {
        return static_cast<double>(Small[static_cast<std::size_t>(PY) * SW + PX]);
      };
      const double Top = At(X0, Y0) + (At(X1, Y0) - At(X0, Y0)) * (FX - X0);
      const double Bottom = At(X0, Y1) + (At(X1, Y1) - At(X0, Y1)) * (FX - X0);
      Out[static_cast<std::size_t>(Y) * W + X] =
          static_cast<float>(Top + (Bottom - Top) * (FY - Y0));
    }
  }
  return Out;
}

enum class TSecond { None, Apart, Joined, Shoulders, RaisedHand };

// A second person, head and shoulders, to the photo's right: apart from the first, with its
// head against the first one's at the face's height, or with its head on its own shoulders
// against the first one's. Its face's points, as the detector's box gives them. RaisedHand adds
// no one but the first person's hand beside the head, up from the shoulder.
std::vector<QPointF> AddSecondPerson(TMatteScene &Scene, TSecond Second) {
  if (Second == TSecond::None) {
    return {};
  }
  const QRectF Face = TFaceRegion(Scene.FacePoints).Bounds();
  const double FW = Face.width();
  const double CX = Second == TSecond::Apart || Second == TSecond::Shoulders
                        ? Width - 0.45 * FW
                        : Face.center().x() + 1.9 * FW;
  const double CY = Face.center().y();
  QImage Mask(Width, Height, QImage::Format_Grayscale8);
  Mask.fill(0);
  QPainter Painter(&Mask);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Qt::white);
  const double Shoulders = Face.bottom() + 0.9 * Face.height();
  if (Second == TSecond::RaisedHand) {
    Painter.drawEllipse(QPointF(CX, CY), 0.3 * FW, 0.45 * Face.height());
    Painter.drawRect(QRectF(CX - 0.15 * FW, CY, 0.3 * FW, Height - CY));
  } else {
    Painter.drawEllipse(QPointF(CX, CY), 0.55 * FW, 0.75 * Face.height());
    // Its shoulders touch the first person's.
    Painter.drawRect(QRectF(CX - 1.2 * FW, Shoulders, 2.4 * FW, Height));
  }
  if (Second == TSecond::Joined) {
    // The two heads touch: hair against hair.
    Painter.drawRect(QRectF(Face.center().x(), CY - 0.2 * Face.height(), CX - Face.center().x(),
                            0.4 * Face.height()));
  }
  if (Second == TSecond::Shoulders) {
    Painter.drawRect(QRectF(CX - 0.3 * FW, CY, 0.6 * FW, Shoulders - CY + 1));
  }
  Painter.end();
  for (int Y = 0; Y < Height; ++Y) {
    const uchar *M = Mask.constScanLine(Y);
    auto *P = reinterpret_cast<QRgb *>(Scene.Photo.scanLine(Y));
    for (int X = 0; X < Width; ++X) {
      const float A = static_cast<float>(M[X]) / 255.0f;
      if (A <= 0.0f) {
        continue;
      }
      const QRgb Old = P[X];
      const QRgb Shirt = qRgb(150, 40, 60);
      const auto Mix = [A](int F, int B) {
        return static_cast<int>(std::lround(A * F + (1 - A) * B));
      };
      P[X] = qRgb(Mix(qRed(Shirt), qRed(Old)), Mix(qGreen(Shirt), qGreen(Old)),
                  Mix(qBlue(Shirt), qBlue(Old)));
      float &T = Scene.Alpha[static_cast<std::size_t>(Y) * Width + X];
      T = std::max(T, A);
    }
  }
  if (Second == TSecond::RaisedHand) {
    return {};
  }
  std::vector<QPointF> Points;
  for (int K = 0; K < 16; ++K) {
    const double A = 6.283185307179586 * K / 16;
    Points.emplace_back(CX + 0.4 * FW * std::cos(A), CY + 0.5 * Face.height() * std::sin(A));
  }
  return Points;
}

struct TStepCase {
  const char *Name;
  TBackdropKind Kind;
  TSecond Second;
  TMatteOutcome Expected;
};

class PersonMatteSteps : public ::testing::TestWithParam<TStepCase> {};

// From the coarse person to the trimap and the matte: the plain backdrops keep the exact engine,
// the others take the person's edge from the photo; a second person apart is left out, one
// whose face lies in the same person part is refused, and a hand beside the head is kept.
TEST_P(PersonMatteSteps, TakeThePersonOfTheFace) {
  const TStepCase &Case = GetParam();
  TMatteScene Scene = MakeScene(Width, Height, Case.Kind);
  std::vector<float> Truth = Scene.Alpha;
  TMatteRequest Request{Scene.CropArea, Scene.FacePoints, Blue};
  Request.OtherFaces.push_back(AddSecondPerson(Scene, Case.Second));
  if (Case.Second == TSecond::RaisedHand) {
    Truth = Scene.Alpha;
  }
  const std::vector<float> Person = Coarse(Scene.Alpha, Width, Height);
  const TMatte Matte = ReplaceBackground(Scene.Photo, Request, Person);
  ASSERT_EQ(Matte.Outcome, Case.Expected);
  if (Case.Expected != TMatteOutcome::Replaced) {
    EXPECT_TRUE(Matte.Composite.isNull()) << "nothing is replaced";
    return;
  }
  const QRect Crop = Scene.CropArea.intersected(Scene.Photo.rect());
  const std::vector<unsigned char> Face = TFaceRegion(Scene.FacePoints).Inside(Scene.Photo.size());
  // The backdrop well away from the person's true edge.
  TMask TrueOut(Scene.Alpha.size());
  for (std::size_t I = 0; I < TrueOut.size(); ++I) {
    TrueOut[I] = Scene.Alpha[I] > 0.0f;
  }
  const TMask NearPerson = TChamfer(Width, Height).Near(TrueOut, 1, 6.0);
  double Error = 0.0;
  long FaceChanged = 0;
  long BackdropLeft = 0;
  for (int Y = Crop.top(); Y <= Crop.bottom(); ++Y) {
    for (int X = Crop.left(); X <= Crop.right(); ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Width + X;
      Error += std::abs(Matte.Alpha[I] - Truth[I]);
      FaceChanged += Face[I] && Matte.Composite.pixel(X, Y) != Scene.Photo.pixel(X, Y);
      if (!NearPerson[I]) {
        BackdropLeft += Matte.Composite.pixel(X, Y) != Blue;
      }
    }
  }
  const double Pixels = static_cast<double>(Crop.width()) * Crop.height();
  // The coarse person alone errs by about this much at its soft edge.
  EXPECT_LE(Error / Pixels, 0.04) << "mean alpha error over the crop";
  EXPECT_EQ(FaceChanged, 0);
  EXPECT_EQ(BackdropLeft, 0) << "backdrop pixels away from the person not on the new colour";
  if (Case.Second == TSecond::Apart) {
    // The second person's middle, well away from the first.
    const QRectF F = TFaceRegion(Scene.FacePoints).Bounds();
    const QPoint Middle(static_cast<int>(Width - 0.45 * F.width()),
                        static_cast<int>(F.center().y()));
    EXPECT_EQ(Matte.Alpha[static_cast<std::size_t>(Middle.y()) * Width + Middle.x()], 0.0f)
        << "the other person is left out";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PersonMatteSteps,
    ::testing::Values(
        TStepCase{"plain", TBackdropKind::White, TSecond::None, TMatteOutcome::Replaced},
        TStepCase{"gradient", TBackdropKind::StrongGradient, TSecond::None,
                  TMatteOutcome::Replaced},
        TStepCase{"flag", TBackdropKind::Flag, TSecond::None, TMatteOutcome::Replaced},
        TStepCase{"bookcase", TBackdropKind::Bookcase, TSecond::None, TMatteOutcome::Replaced},
        TStepCase{"second_person_apart", TBackdropKind::Bookcase, TSecond::Apart,
                  TMatteOutcome::Replaced},
        TStepCase{"second_person_joined", TBackdropKind::Bookcase, TSecond::Joined,
                  TMatteOutcome::SeveralPeople},
        TStepCase{"second_person_shoulder_to_shoulder", TBackdropKind::Bookcase, TSecond::Shoulders,
                  TMatteOutcome::SeveralPeople},
        TStepCase{"raised_hand_beside_the_head", TBackdropKind::Bookcase, TSecond::RaisedHand,
                  TMatteOutcome::Replaced}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(PersonMatte, AnUndecidedPersonIsRefused) {
  const TMatteScene Scene = MakeScene(Width, Height, TBackdropKind::Flag);
  const std::vector<float> Undecided(Scene.Alpha.size(), 0.5f);
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Blue}, Undecided);
  EXPECT_EQ(Matte.Outcome, TMatteOutcome::Unreliable);
  // Without the network nothing but a plain backdrop is replaced.
  EXPECT_EQ(ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Blue}).Outcome,
            TMatteOutcome::NotPlain);
}

// The outermost pixels of the silhouette are partly backdrop: on the new colour they must not
// keep the old one's value, which shows as a line around the person.
TEST(PersonMatte, NoLineOfTheOldColourAroundThePerson) {
  for (const TBackdropKind Kind : {TBackdropKind::White, TBackdropKind::Bookcase}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    const TMatteScene Scene = MakeScene(Width, Height, Kind);
    const std::vector<float> Person = Coarse(Scene.Alpha, Width, Height);
    const TMatte Matte =
        ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Blue}, Person);
    ASSERT_EQ(Matte.Outcome, TMatteOutcome::Replaced);
    const TOutline Ring = Outline(Scene.Photo, Matte, Scene.FacePoints);
    ASSERT_GT(Ring.Pixels, 500);
    EXPECT_LE(static_cast<double>(Ring.Kept), 0.05 * static_cast<double>(Ring.Pixels))
        << Ring.Kept << " of " << Ring.Pixels << " outermost pixels keep their old value";
  }
}

struct TDoubtCase {
  const char *Name;
  float Doubt; // the network's alpha over the coat, wholly person in truth
};

void PrintTo(const TDoubtCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

class DoubtedCoat : public ::testing::TestWithParam<TDoubtCase> {};

// The network doubts a coat of the backdrop's shade over all of it, not only at its edge: a
// person lets the backdrop through only at the edge, so the coat's middle is wholly person, and
// the backdrop beside it stays replaced.
TEST_P(DoubtedCoat, IsWholeAwayFromTheBackdrop) {
  const TDoubtCase &Case = GetParam();
  const TMatteScene Scene = MakeScene(Width, Height, TBackdropKind::Bookcase);
  const QRectF F = TFaceRegion(Scene.FacePoints).Bounds();
  std::vector<float> Person = Coarse(Scene.Alpha, Width, Height);
  const int CoatFrom = static_cast<int>(F.bottom() + 0.3 * F.height());
  for (int Y = CoatFrom; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      float &A = Person[static_cast<std::size_t>(Y) * Width + X];
      A = std::min(A, Case.Doubt);
    }
  }
  const TMatte Matte =
      ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Blue}, Person);
  ASSERT_EQ(Matte.Outcome, TMatteOutcome::Replaced);
  const QRect Middle = QRectF(F.center().x() - 0.3 * F.width(), F.bottom() + 0.9 * F.height(),
                              0.6 * F.width(), 0.5 * F.height())
                           .toAlignedRect()
                           .intersected(Scene.Photo.rect());
  long Pixels = 0;
  long Whole = 0;
  for (int Y = Middle.top(); Y <= Middle.bottom(); ++Y) {
    for (int X = Middle.left(); X <= Middle.right(); ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Width + X;
      ASSERT_GE(Scene.Alpha[I], 1.0f) << "the box lies inside the coat";
      ++Pixels;
      Whole += Matte.Alpha[I] >= 1.0f;
    }
  }
  ASSERT_GT(Pixels, 1000);
  EXPECT_EQ(Whole, Pixels) << "of the coat's middle wholly person";
  TMask TrueOut(Scene.Alpha.size());
  for (std::size_t I = 0; I < TrueOut.size(); ++I) {
    TrueOut[I] = Scene.Alpha[I] > 0.0f;
  }
  const TMask NearPerson = TChamfer(Width, Height).Near(TrueOut, 1, 6.0);
  long BackdropLeft = 0;
  for (std::size_t I = 0; I < NearPerson.size(); ++I) {
    BackdropLeft += !NearPerson[I] && Matte.Alpha[I] > 0.0f;
  }
  EXPECT_EQ(BackdropLeft, 0) << "backdrop pixels away from the person kept";
}

INSTANTIATE_TEST_SUITE_P(Doubts, DoubtedCoat,
                         ::testing::Values(TDoubtCase{"half_sure", 0.6f},
                                           TDoubtCase{"nearly_sure", 0.85f}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

struct TOverCase {
  const char *Name;
  QRgb Pixel;
  QRgb TakenBackdrop; // the backdrop's colour as taken from around the pixel
  float Alpha;
  QRgb Expected;
};

void PrintTo(const TOverCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

class CompositeOverCases : public ::testing::TestWithParam<TOverCase> {};

// The person's part of a pixel is a colour: where the backdrop taken from around it is lighter or
// darker than the one really behind it, the result is still a blend of some colour with the new
// one, not darker than dark hair itself (a dark sliver beside it) or lighter than white.
TEST_P(CompositeOverCases, BlendsAColourWithTheNewOne) {
  const TOverCase &Case = GetParam();
  QImage Image(1, 1, QImage::Format_RGB32);
  Image.setPixel(0, 0, Case.Pixel);
  const std::vector<float> Backdrop{static_cast<float>(qRed(Case.TakenBackdrop)),
                                    static_cast<float>(qGreen(Case.TakenBackdrop)),
                                    static_cast<float>(qBlue(Case.TakenBackdrop))};
  const QImage Out = CompositeOver(Image, Backdrop, {Case.Alpha}, Blue);
  const QRgb Got = Out.pixel(0, 0);
  EXPECT_NEAR(qRed(Got), qRed(Case.Expected), 1);
  EXPECT_NEAR(qGreen(Got), qGreen(Case.Expected), 1);
  EXPECT_NEAR(qBlue(Got), qBlue(Case.Expected), 1);
}

// Blue is (67, 142, 219).
INSTANTIATE_TEST_SUITE_P(
    Pixels, CompositeOverCases,
    ::testing::Values(
        // The backdrop taken right: the old colour's share goes, the new one's comes.
        TOverCase{"backdrop_taken_right", qRgb(100, 80, 60), qRgb(140, 120, 100), 0.5f,
                  qRgb(64, 91, 120)},
        TOverCase{"wholly_person", qRgb(100, 80, 60), qRgb(240, 240, 240), 1.0f, qRgb(100, 80, 60)},
        TOverCase{"wholly_backdrop", qRgb(100, 80, 60), qRgb(240, 240, 240), 0.0f, Blue},
        // Dark hair whose backdrop was taken from a white door frame: at most black hair.
        TOverCase{"dark_hair_before_a_light_taken_backdrop", qRgb(60, 45, 35), qRgb(225, 228, 225),
                  0.5f, qRgb(34, 71, 110)},
        // Light hair whose backdrop was taken from a dark room: at most white hair.
        TOverCase{"light_hair_before_a_dark_taken_backdrop", qRgb(235, 220, 190), qRgb(20, 20, 20),
                  0.5f, qRgb(161, 199, 237)}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace quadrel::test

namespace quadrel::test {
namespace {

struct TShirtCase {
  const char *Name;
  double ShirtFrom; // below the chin, in face heights
  double CutAt;     // the photo's bottom below the chin, in face heights; 0 keeps it whole
  double BoxFrom;   // the part of the shirt looked at, below the chin
  double BoxTo;
};

void PrintTo(const TShirtCase &Case, std::ostream *Out) {
  *Out << Case.Name;
}

class PlainBackdropShirt : public ::testing::TestWithParam<TShirtCase> {};

// A shirt of the backdrop's own white on a plain backdrop: colour cannot tell it from the
// backdrop, so the network's shape keeps it, and the backdrop around stays replaced. Also in a
// close-up cut below the chin, where no chest shows to tell whether it was lost.
TEST_P(PlainBackdropShirt, OfTheBackdropsColourKeepsWhatTheNetworkIsSureOf) {
  const TShirtCase &Case = GetParam();
  TMatteScene Scene = MakeScene(Width, Height, TBackdropKind::White);
  const QRectF F = TFaceRegion(Scene.FacePoints).Bounds();
  constexpr int Patch = 40;
  for (int Y = 0; Y < Patch; ++Y) {
    for (int X = 0; X < Patch; ++X) {
      ASSERT_EQ(Scene.Alpha[static_cast<std::size_t>(Y) * Width + X], 0.0f);
    }
  }
  for (int Y = static_cast<int>(F.bottom() + Case.ShirtFrom * F.height()); Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      if (Scene.Alpha[static_cast<std::size_t>(Y) * Width + X] >= 1.0f) {
        Scene.Photo.setPixel(X, Y, Scene.Photo.pixel(X % Patch, Y % Patch));
      }
    }
  }
  const int H = Case.CutAt > 0 ? static_cast<int>(F.bottom() + Case.CutAt * F.height()) : Height;
  ASSERT_LE(H, Height);
  const QImage Photo = Scene.Photo.copy(0, 0, Width, H);
  const std::vector<float> Truth(Scene.Alpha.begin(),
                                 Scene.Alpha.begin() + static_cast<std::ptrdiff_t>(Width) * H);
  const std::vector<float> Person = Coarse(Truth, Width, H);
  const TMatte Matte = ReplaceBackground(Photo, {Scene.CropArea, Scene.FacePoints, Blue}, Person);
  ASSERT_EQ(Matte.Outcome, TMatteOutcome::Replaced);
  const QRect Shirt =
      QRectF(F.center().x() - 0.15 * F.width(), F.bottom() + Case.BoxFrom * F.height(),
             0.3 * F.width(), (Case.BoxTo - Case.BoxFrom) * F.height())
          .toAlignedRect()
          .intersected(Photo.rect());
  long Pixels = 0;
  long Kept = 0;
  for (int Y = Shirt.top(); Y <= Shirt.bottom(); ++Y) {
    for (int X = Shirt.left(); X <= Shirt.right(); ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Width + X;
      if (Truth[I] >= 1.0f) {
        ++Pixels;
        Kept += Matte.Alpha[I] >= 1.0f;
      }
    }
  }
  ASSERT_GT(Pixels, 300);
  EXPECT_GE(static_cast<double>(Kept), 0.95 * static_cast<double>(Pixels))
      << "of the white shirt's middle taken as person";
  for (int Y = 0; Y < Patch; ++Y) {
    for (int X = 0; X < Patch; ++X) {
      ASSERT_EQ(Matte.Composite.pixel(X, Y), Blue) << X << ", " << Y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shirts, PlainBackdropShirt,
                         ::testing::Values(TShirtCase{"whole", 0.4, 0.0, 0.7, 1.1},
                                           TShirtCase{"cut_below_the_chin", 0.25, 0.6, 0.35, 0.55}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace quadrel::test
