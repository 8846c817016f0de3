// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaceMeasure.h"

#include "HairTop.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

// The hair is searched over the middle half of the face's width: the crown is narrower.
constexpr double SearchShare = 0.5;
// Without a hair top found: the eye line less 1.10 eye-to-chin distances.
constexpr double HairAboveEyes = 1.10;

// Where dlib's HOG detector puts the face in its box, in box sizes from its upper left corner,
// averaged over the landmarks of the test portraits.
constexpr double BoxEyeLine = 0.24;
constexpr double BoxEyeHalfDistance = 0.225;
constexpr double BoxChin = 1.0;
constexpr double BoxBrows = 0.06;
constexpr double BoxFaceWidth = 0.96;

// The face on the grey picture, before it goes into photo pixels.
struct TGrayFace {
  QPointF LeftEye;
  QPointF RightEye;
  QPointF Chin;
  QPointF FaceLeft; // the face's outline at its widest, left and right
  QPointF FaceRight;
  double BrowY;
};

QPointF ToPhoto(QPointF Point, const TGrayPicture &Picture) {
  return {Point.x() * Picture.ToPhotoX, Point.y() * Picture.ToPhotoY};
}

TFaceMeasure Measure(const TGrayFace &Face, const TGrayPicture &Picture, int HairBandRows) {
  TFaceMeasure Measured;
  Measured.LeftEye = ToPhoto(Face.LeftEye, Picture);
  Measured.RightEye = ToPhoto(Face.RightEye, Picture);
  Measured.Chin = ToPhoto(Face.Chin, Picture);
  const QPointF Across = ToPhoto(Face.FaceRight, Picture) - ToPhoto(Face.FaceLeft, Picture);
  Measured.FaceWidth = std::hypot(Across.x(), Across.y());

  const double EyeY = (Face.LeftEye.y() + Face.RightEye.y()) / 2.0;
  const double Centre = (Face.FaceLeft.x() + Face.FaceRight.x()) / 2.0;
  const double Half = SearchShare / 2.0 * std::abs(Face.FaceRight.x() - Face.FaceLeft.x());
  const THairSearch Search{Centre - Half, Centre + Half,        Face.BrowY,
                           EyeY,          Face.Chin.y() - EyeY, HairBandRows};
  if (const std::optional<double> Top = FindHairTop(Picture, Search)) {
    Measured.HairTop = *Top * Picture.ToPhotoY;
    Measured.HairTopFound = true;
  } else {
    const double PhotoEyeY = EyeLineY(Measured);
    Measured.HairTop = PhotoEyeY - HairAboveEyes * (Measured.Chin.y() - PhotoEyeY);
  }
  return Measured;
}

QPointF Mean(const TLandmarks &Points, int First, int Last) {
  QPointF Sum;
  for (int I = First; I <= Last; ++I) {
    Sum += Points[static_cast<std::size_t>(I)];
  }
  return Sum / (Last - First + 1);
}

} // namespace

TFaceMeasure MeasureLandmarks(const TLandmarks &Points, const TGrayPicture &Picture,
                              int HairBandRows) {
  TGrayFace Face;
  Face.LeftEye = Mean(Points, 36, 41);
  Face.RightEye = Mean(Points, 42, 47);
  Face.Chin = Points[8];
  Face.FaceLeft = Points[0];
  Face.FaceRight = Points[16];
  Face.BrowY = Points[17].y();
  for (std::size_t I = 18; I <= 26; ++I) {
    Face.BrowY = std::min(Face.BrowY, Points[I].y());
  }
  return Measure(Face, Picture, HairBandRows);
}

TFaceMeasure MeasureBox(const TFaceBox &Box, const TGrayPicture &Picture) {
  const double Width = Box.Right - Box.Left;
  const double Height = Box.Bottom - Box.Top;
  const double Centre = (Box.Left + Box.Right) / 2.0;
  const double EyeY = Box.Top + BoxEyeLine * Height;
  TGrayFace Face;
  Face.LeftEye = {Centre - BoxEyeHalfDistance * Width, EyeY};
  Face.RightEye = {Centre + BoxEyeHalfDistance * Width, EyeY};
  Face.Chin = {Centre, Box.Top + BoxChin * Height};
  Face.FaceLeft = {Centre - BoxFaceWidth / 2.0 * Width, EyeY};
  Face.FaceRight = {Centre + BoxFaceWidth / 2.0 * Width, EyeY};
  Face.BrowY = Box.Top + BoxBrows * Height;
  return Measure(Face, Picture, 0);
}

} // namespace quadrel
