// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

// Finds the face on each camera frame and measures its place and brightness. Read makes a reduced
// grey copy, then either follows the known face by its landmarks or searches the whole copy again.
// Search leaves the box, landmarks and width that Follow starts from, and Follow moves the box and
// landmarks on for the next frame, so frames have to come in order. Boxes, landmarks and steps are
// kept in pixels of the grey copy; only the reading's landmarks are scaled by ToFrame.
QRectF Extent(const TLandmarks &Points) {
  double Left = Points[0].x();
  double Right = Points[0].x();
  double Top = Points[0].y();
  double Bottom = Points[0].y();
  for (const QPointF &P : Points) {
    Left = std::min(Left, P.x());
    Right = std::max(Right, P.x());
    Top = std::min(Top, P.y());
    Bottom = std::max(Bottom, P.y());
  }
  return {QPointF(Left, Top), QPointF(Right, Bottom)};
}

} // namespace

namespace {

TFaceBox Shifted(TFaceBox Box, QPointF By) {
  Box.Left += By.x();
  Box.Right += By.x();
  Box.Top += By.y();
  Box.Bottom += By.y();
  return Box;
}

TLandmarks ToFrame(TLandmarks Points, const TGrayPicture &Grey) {
  for (QPointF &P : Points) {
    P = {P.x() * Grey.ToPhotoX, P.y() * Grey.ToPhotoY};
  }
  return Points;
}

// The area is clipped to the picture and then widened to whole pixels, with the right and bottom
// bounds left out. An area with nothing inside the picture gives 0, the same as black.
double MeanGrey(const TGrayPicture &Grey, QRectF Area) {
  Area = Area.intersected(QRectF(0, 0, Grey.Width, Grey.Height));
  const int X0 = int(std::floor(Area.left()));
  const int X1 = int(std::ceil(Area.right()));
  const int Y0 = int(std::floor(Area.top()));
  const int Y1 = int(std::ceil(Area.bottom()));
  if (X1 <= X0 || Y1 <= Y0) {
    return 0.0;
  }
  double Sum = 0;
  for (int Y = Y0; Y < Y1; ++Y) {
    const unsigned char *Row = Grey.Pixels.data() + std::size_t(Y) * Grey.Width;
    for (int X = X0; X < X1; ++X) {
      Sum += Row[X];
    }
  }
  return Sum / (double(X1 - X0) * (Y1 - Y0));
}

// The skin between the eyes' outer corners, from the eye line down to the upper lip.
double FaceGrey(const TGrayPicture &Grey, const std::optional<TLandmarks> &Points,
                const TFaceBox &Box) {
  if (Points) {
    const TLandmarks &P = *Points;
    const double Eyes = (P[36].y() + P[45].y()) / 2.0;
    return MeanGrey(Grey, QRectF(QPointF(P[36].x(), Eyes), QPointF(P[45].x(), P[51].y())));
  }
  // Without landmarks, a fixed part of the box stands in: the middle half of its width, from 30 to
  // 75 % of its height.
  const double W = Box.Right - Box.Left;
  const double H = Box.Bottom - Box.Top;
  return MeanGrey(Grey, QRectF(Box.Left + 0.25 * W, Box.Top + 0.3 * H, 0.5 * W, 0.45 * H));
}

} // namespace

TGrayPicture GreyFrame(const QImage &Frame, int LongSide) {
  TGrayPicture Grey;
  if (Frame.isNull() || LongSide < 1) {
    return Grey;
  }
  const QImage Rgb = Frame.format() == QImage::Format_RGB888
                         ? Frame
                         : Frame.convertToFormat(QImage::Format_RGB888);
  const int Long = std::max(Rgb.width(), Rgb.height());
  // Rounded up, so the long side never passes LongSide. With 640, a side of 1920 gives 3 and 640
  // pixels, 1000 gives 2 and 500, and anything up to 640 keeps its size.
  const int Factor = (Long + LongSide - 1) / LongSide;
  // Rows and columns left over at the bottom and right, fewer than Factor, are dropped.
  Grey.Width = Rgb.width() / Factor;
  Grey.Height = Rgb.height() / Factor;
  Grey.PhotoWidth = Rgb.width();
  Grey.PhotoHeight = Rgb.height();
  Grey.ToPhotoX = Factor;
  Grey.ToPhotoY = Factor;
  Grey.Pixels.resize(std::size_t(Grey.Width) * Grey.Height);
  std::vector<unsigned> Sums(std::size_t(Grey.Width));
  const unsigned Area = unsigned(Factor * Factor);
  for (int Y = 0; Y < Grey.Height; ++Y) {
    std::fill(Sums.begin(), Sums.end(), 0u);
    for (int Dy = 0; Dy < Factor; ++Dy) {
      // Fetched row by row, since QImage may pad the end of its rows.
      const uchar *Row = Rgb.constScanLine(Y * Factor + Dy);
      for (int X = 0; X < Grey.Width; ++X) {
        const uchar *P = Row + std::size_t(X) * Factor * 3;
        unsigned Sum = 0;
        for (int Dx = 0; Dx < Factor; ++Dx, P += 3) {
          // BT.601 luma in eighths of a level, as JPEG's Y.
          Sum += 77u * P[0] + 150u * P[1] + 29u * P[2];
        }
        Sums[std::size_t(X)] += Sum;
      }
    }
    unsigned char *Out = Grey.Pixels.data() + std::size_t(Y) * Grey.Width;
    for (int X = 0; X < Grey.Width; ++X) {
      // The three weights add up to 256, so the mean is divided by 256, with 128 added to round
      // it. White gives 65280 + 128, which shifts down to 255.
      Out[X] = static_cast<unsigned char>((Sums[std::size_t(X)] / Area + 128u) >> 8);
    }
  }
  return Grey;
}

TBoothAnalyzer::TBoothAnalyzer(std::shared_ptr<TFaceModels> Models)
    : FDetector(std::move(Models)) {}

TBoothAnalyzer::~TBoothAnalyzer() = default;

TFaceReading TBoothAnalyzer::Read(const QImage &Frame) {
  const TGrayPicture Grey = GreyFrame(Frame, BoothSearchSide);
  const QSize Size = Frame.size();
  const QSize GreySize(Grey.Width, Grey.Height);
  // The box only fits a grey copy of the size it was found on. After BoothFollowFrames followed
  // frames a search is due, which also notices people who have come in; when following fails, this
  // same frame is searched.
  if (FBox && GreySize == FGreySize && FFollowed < BoothFollowFrames) {
    if (std::optional<TLandmarks> Points = Follow(Grey)) {
      ++FFollowed;
      TFaceReading Reading;
      Reading.FrameSize = Size;
      Reading.Found = true;
      // Following looks at one face only, so this is still the last search's answer.
      Reading.Several = FSeveral;
      Reading.Face = MeasureLandmarks(*Points, Grey);
      Reading.Landmarks = ToFrame(*Points, Grey);
      Reading.Grey = FaceGrey(Grey, Points, *FBox);
      return Reading;
    }
  }
  return Search(Grey, Size);
}

std::optional<TLandmarks> TBoothAnalyzer::Follow(const TGrayPicture &Grey) {
  // The landmark model moves the face only part of the way within its box: the box goes ahead
  // by the face's last step, and the model runs again from where it put the face, three times
  // in all. The box keeps the size the search gave it, so the face cannot drift in size.
  const QPointF Before = Extent(FPoints).center();
  QPointF Step = FStep;
  std::optional<TLandmarks> Points;
  // FBox stays put during the passes and Step is the whole way from the last frame's centre,
  // replaced and not added up. With the centre at 300 and a last step of 10, the box is tried 10
  // ahead; if the face is found at 314, the next pass tries 14.
  for (int Pass = 0; Pass < 3; ++Pass) {
    Points = FDetector.LandmarksIn(Grey, Shifted(*FBox, Step));
    if (!Points) {
      return std::nullopt;
    }
    Step = Extent(*Points).center() - Before;
  }
  // Far from the search's size, the model has lost the face: search again.
  const QRectF Now = Extent(*Points);
  // A searched width of 100 allows 75 to 125. The comparison is with the search and not the last
  // frame, so small changes cannot add up unnoticed.
  if (std::abs(Now.width() / FSearchedWidth - 1.0) > 0.25) {
    return std::nullopt;
  }
  // Stored only once the result is accepted; a failed attempt leaves the old values for Search to
  // replace.
  FBox = Shifted(*FBox, Step);
  FStep = Step;
  FPoints = *Points;
  return Points;
}

TFaceReading TBoothAnalyzer::Search(const TGrayPicture &Grey, QSize FrameSize) {
  ++FSearches;
  FFollowed = 0;
  FGreySize = QSize(Grey.Width, Grey.Height);
  // The new box lies where the face is now, so the first frame followed starts with no step ahead.
  FStep = {};
  TFaceReading Reading;
  Reading.FrameSize = FrameSize;
  const TFoundFaces Found = FDetector.Find(Grey);
  FSeveral = Found.Choice.Several;
  if (Found.Choice.Index < 0) {
    // With no box, the next Read searches again instead of following.
    FBox.reset();
    return Reading;
  }
  const TFaceBox &Box = Found.Boxes[std::size_t(Found.Choice.Index)];
  Reading.Found = true;
  Reading.Several = Found.Choice.Several;
  Reading.Grey = FaceGrey(Grey, Found.Landmarks, Box);
  if (Found.Landmarks) {
    Reading.Face = MeasureLandmarks(*Found.Landmarks, Grey);
    Reading.Landmarks = ToFrame(*Found.Landmarks, Grey);
    FBox = Box;
    FPoints = *Found.Landmarks;
    // The width Follow measures against until the next search.
    FSearchedWidth = Extent(FPoints).width();
  } else {
    // Without landmarks there is nothing to follow the face by.
    Reading.Face = MeasureBox(Box, Grey);
    FBox.reset();
  }
  return Reading;
}

} // namespace quadrel
