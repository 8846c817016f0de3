// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhotoMeasures.h"

#include "kelPaintPicture.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace quadrel {

namespace {

// Rec. 601 luma, as JPEG's Y.
int Luma(QRgb Pixel) {
  return (299 * qRed(Pixel) + 587 * qGreen(Pixel) + 114 * qBlue(Pixel) + 500) / 1000;
}

// The head's hair and ears reach this many face widths either side of the eyes' midpoint.
constexpr double HeadHalfWidth = 0.8;
// Rows kept clear above the hair's top edge, for its soft fringe.
constexpr int HairFringe = 3;
// Of the band's pixels, the share nearest its mean colour that counts as backdrop.
constexpr double KeptShare = 0.8;

} // namespace

QRect FaceRegion(const TFaceMeasure &Face, QSize Photo) {
  const double EyeY = EyeLineY(Face);
  const double EyeToChin = Face.Chin.y() - EyeY;
  const double CentreX = (Face.LeftEye.x() + Face.RightEye.x()) / 2.0;
  const double Half = 0.4 * Face.FaceWidth;
  const QRect Region(QPoint(static_cast<int>(std::lround(CentreX - Half)),
                            static_cast<int>(std::lround(EyeY - 0.3 * EyeToChin))),
                     QPoint(static_cast<int>(std::lround(CentreX + Half)) - 1,
                            static_cast<int>(std::lround(Face.Chin.y() - 0.1 * EyeToChin)) - 1));
  return Region.intersected(QRect(QPoint(0, 0), Photo));
}

std::vector<QRect> BackdropBands(const TFaceMeasure *Face, QSize Photo) {
  const QRect Whole(QPoint(0, 0), Photo);
  std::vector<QRect> Bands;
  if (Face == nullptr) {
    Bands.push_back(QRect(0, 0, Photo.width(), std::max(1, Photo.height() / 10)) & Whole);
    return Bands;
  }
  const double EyeY = EyeLineY(*Face);
  // The crown an estimated hair top could miss: as high as the head can reach.
  const double Crown = Face->HairTopFound
                           ? Face->HairTop
                           : std::min(Face->HairTop, EyeY - 1.3 * (Face->Chin.y() - EyeY));
  const int TopRows = static_cast<int>(std::floor(Crown)) - HairFringe;
  if (TopRows > 0) {
    Bands.push_back(QRect(0, 0, Photo.width(), TopRows) & Whole);
  }
  const double CentreX = (Face->LeftEye.x() + Face->RightEye.x()) / 2.0;
  const int Narrowest = std::max(1, Photo.width() / 20);
  const int Left = std::max(Narrowest, static_cast<int>(CentreX - HeadHalfWidth * Face->FaceWidth));
  const int Right =
      std::min(Photo.width() - Narrowest,
               static_cast<int>(std::ceil(CentreX + HeadHalfWidth * Face->FaceWidth)));
  const int Rows = static_cast<int>(EyeY);
  Bands.push_back(QRect(0, 0, Left, Rows) & Whole);
  Bands.push_back(QRect(Right, 0, Photo.width() - Right, Rows) & Whole);
  std::erase_if(Bands, [](const QRect &Band) { return Band.isEmpty(); });
  return Bands;
}

QRect HeadArea(const QRectF &Box) {
  const double Half = HeadHalfWidth * Box.width();
  return QRectF(QPointF(Box.center().x() - Half, 0), QPointF(Box.center().x() + Half, Box.bottom()))
      .toAlignedRect();
}

TBackdrop MeasureBackdrop(const QImage &Photo, const std::vector<QRect> &Bands,
                          const std::vector<QRect> &Others) {
  // Pixels shared by two bands count once: the top band covers the sides' top rows.
  std::vector<QRgb> Pixels;
  for (std::size_t I = 0; I < Bands.size(); ++I) {
    const QRect Band = Bands[I] & Photo.rect();
    for (int Y = Band.top(); Y <= Band.bottom(); ++Y) {
      const auto *Row = reinterpret_cast<const QRgb *>(Photo.constScanLine(Y));
      for (int X = Band.left(); X <= Band.right(); ++X) {
        const auto Holds = [X, Y](const QRect &Area) { return Area.contains(X, Y); };
        if (std::none_of(Bands.begin(), Bands.begin() + static_cast<std::ptrdiff_t>(I), Holds) &&
            std::none_of(Others.begin(), Others.end(), Holds)) {
          Pixels.push_back(Row[X]);
        }
      }
    }
  }
  TBackdrop Backdrop;
  if (Pixels.empty()) {
    return Backdrop;
  }
  std::vector<TLab> Labs(Pixels.size());
  std::transform(Pixels.begin(), Pixels.end(), Labs.begin(), LabOf);
  const auto MeanOf = [](const std::vector<QRgb> &Of) {
    double R = 0, G = 0, B = 0;
    for (const QRgb Pixel : Of) {
      R += qRed(Pixel);
      G += qGreen(Pixel);
      B += qBlue(Pixel);
    }
    const double N = static_cast<double>(Of.size());
    return qRgb(static_cast<int>(std::lround(R / N)), static_cast<int>(std::lround(G / N)),
                static_cast<int>(std::lround(B / N)));
  };
  // Strands of hair and a shoulder's edge reach into the bands: the pixels furthest from the
  // first mean are dropped before the backdrop's colour and spread are taken.
  const TLab First = LabOf(MeanOf(Pixels));
  std::vector<std::pair<double, std::size_t>> Distances(Pixels.size());
  for (std::size_t I = 0; I < Pixels.size(); ++I) {
    Distances[I] = {DeltaE2000(Labs[I], First), I};
  }
  const auto Kept =
      static_cast<std::ptrdiff_t>(std::ceil(KeptShare * static_cast<double>(Pixels.size())));
  std::nth_element(Distances.begin(), Distances.begin() + Kept - 1, Distances.end());
  std::vector<QRgb> Plain;
  for (std::ptrdiff_t I = 0; I < Kept; ++I) {
    Plain.push_back(Pixels[Distances[static_cast<std::size_t>(I)].second]);
  }
  Backdrop.MeanColour = MeanOf(Plain);
  Backdrop.Mean = LabOf(Backdrop.MeanColour);
  double Squares = 0;
  for (std::ptrdiff_t I = 0; I < Kept; ++I) {
    const double Distance =
        DeltaE2000(Labs[Distances[static_cast<std::size_t>(I)].second], Backdrop.Mean);
    Squares += Distance * Distance;
  }
  Backdrop.Pixels = static_cast<int>(Kept);
  Backdrop.Spread = std::sqrt(Squares / static_cast<double>(Kept));
  return Backdrop;
}

TExposure MeasureExposure(const QImage &Photo, QRect Region) {
  TExposure Exposure;
  Region &= Photo.rect();
  if (Region.isEmpty()) {
    return Exposure;
  }
  double Lightness = 0;
  int Dark = 0;
  int Bright = 0;
  for (int Y = Region.top(); Y <= Region.bottom(); ++Y) {
    const auto *Row = reinterpret_cast<const QRgb *>(Photo.constScanLine(Y));
    for (int X = Region.left(); X <= Region.right(); ++X) {
      Lightness += LabOf(Row[X]).L;
      const int Y8 = Luma(Row[X]);
      Dark += Y8 <= 5 ? 1 : 0;
      Bright += Y8 >= 250 ? 1 : 0;
    }
  }
  const double Count = double(Region.width()) * Region.height();
  Exposure.MeanLightness = Lightness / Count;
  Exposure.DarkShare = Dark / Count;
  Exposure.BrightShare = Bright / Count;
  return Exposure;
}

double LaplacianVariance(const QImage &Photo, QRect Region, double FaceWidth) {
  Region &= Photo.rect();
  if (Region.width() < 3 || Region.height() < 3 || FaceWidth <= 0) {
    return 0.0;
  }
  const double Scale = NormalFaceWidth / FaceWidth;
  const QSize Normal(std::max(3, static_cast<int>(std::lround(Region.width() * Scale))),
                     std::max(3, static_cast<int>(std::lround(Region.height() * Scale))));
  QImage Grey;
  // The check runs on the budget's threads; Qt's smooth scaling would add threads of its pool.
  WithoutQtFanOut([&] {
    Grey = Photo.copy(Region)
               .scaled(Normal, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_Grayscale8);
  });
  double Light = 0;
  for (int Y = 0; Y < Grey.height(); ++Y) {
    const uchar *Row = Grey.constScanLine(Y);
    Light = std::accumulate(Row, Row + Grey.width(), Light);
  }
  // In units of the face's mean luma over 128, so that a dim face does not pass for a soft one.
  const double Gain = 128.0 / std::max(1.0, Light / (double(Grey.width()) * Grey.height()));
  double Sum = 0;
  double Squares = 0;
  for (int Y = 1; Y + 1 < Grey.height(); ++Y) {
    const uchar *Above = Grey.constScanLine(Y - 1);
    const uchar *Row = Grey.constScanLine(Y);
    const uchar *Below = Grey.constScanLine(Y + 1);
    for (int X = 1; X + 1 < Grey.width(); ++X) {
      const double Value = Gain * (Above[X] + Below[X] + Row[X - 1] + Row[X + 1] - 4.0 * Row[X]);
      Sum += Value;
      Squares += Value * Value;
    }
  }
  const double Count = double(Grey.width() - 2) * (Grey.height() - 2);
  const double Mean = Sum / Count;
  return Squares / Count - Mean * Mean;
}

} // namespace quadrel
