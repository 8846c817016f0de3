// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewPart.h"

#include "CropEngine.h"
#include "jpegfixtures.h"
#include "kelOrientation.h"
#include "kelgrayjpeg.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

using test::TJpegKind;

// Ramps, a checkerboard and a diagonal: averaging that slips by a row or column shows.
QImage Photo(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const int Board = ((X / 9 + Y / 13) % 2) * 90;
      Image.setPixel(X, Y, qRgb((X * 255) / Width, (Y * 255) / Height, (X == Y ? 255 : Board)));
    }
  }
  return Image;
}

// The whole view as the window draws it.
QImage WholeView(const QString &FileName, QSize Size, int Orientation, TDrawOutcome &Outcome) {
  QImage View(Size, QImage::Format_RGB32);
  View.fill(Qt::white);
  const TCorners C = OrientedCorners(Orientation, Size.width(), Size.height());
  Outcome = DrawImageFileChecked(FileName, View, C.P0, C.P1, C.P2);
  return View;
}

struct TFrameCase {
  const char *Name;
  // From the view size to the frame and the output size.
  std::function<TCropFrame(QSize View)> Frame;
  QSize Output;
};

const TFrameCase FrameCases[] = {
    {"inside",
     [](QSize) {
       return TCropFrame{17, 23, 17 + 64, 23 + 80};
     },
     {64, 80}},
    {"off the left and top",
     [](QSize) {
       return TCropFrame{-30, -41, 34, 39};
     },
     {64, 80}},
    {"off the right and bottom",
     [](QSize V) {
       return TCropFrame{V.width() - 40, V.height() - 50, V.width() + 24, V.height() + 30};
     },
     {64, 80}},
    {"larger than the view",
     [](QSize V) {
       return TCropFrame{-7, -9, V.width() + 7, V.height() + 9};
     },
     {0, 0}},
    {"stretched over twice the output",
     [](QSize) {
       return TCropFrame{5, 3, 5 + 128, 3 + 160};
     },
     {64, 80}},
    {"wider than the view, below its top",
     [](QSize V) {
       return TCropFrame{-12, 30, V.width() + 8, 30 + 413};
     },
     {0, 0}},
    {"wholly off",
     [](QSize V) {
       return TCropFrame{V.width(), 0, V.width() + 64, 80};
     },
     {64, 80}},
};

class ViewPart : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Data) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, Data));
    return Path;
  }

  // The photo decoded at every fast scale, as the batch shares a decode; none when it is damaged.
  static std::vector<TDecodedPhoto> Decodes(const QString &FileName) {
    std::vector<TDecodedPhoto> Made;
    for (const int Eighths : {1, 2, 4, 8}) {
      TDecodedPhoto Photo;
      QString Error;
      if (DecodePhoto(
              FileName, [Eighths](const TPhotoHeader &) { return Eighths; }, Photo, Error)) {
        Made.push_back(Photo);
      }
    }
    return Made;
  }

  // The part's pixels are the whole view's there, and the crops cut from both are the same; a
  // part drawn with a decode at hand is the same part.
  void ExpectSameAsWholeView(const QString &FileName, QSize PhotoSize, int Orientation = 0) {
    const std::vector<TDecodedPhoto> Shared = Decodes(FileName);
    if (SwapsSides(Orientation)) {
      PhotoSize.transpose();
    }
    for (const int Zoom : {100, 61, 50, 37, 13, 3}) {
      const QSize ViewSize(ZoomedSide(PhotoSize.width(), Zoom),
                           ZoomedSide(PhotoSize.height(), Zoom));
      TDrawOutcome WholeOutcome{};
      const QImage Whole = WholeView(FileName, ViewSize, Orientation, WholeOutcome);
      for (const TFrameCase &C : FrameCases) {
        SCOPED_TRACE(testing::Message() << "zoom " << Zoom << ", " << C.Name);
        const TCropFrame Frame = C.Frame(ViewSize);
        const QSize Output = C.Output.isEmpty()
                                 ? QSize(Frame.Right - Frame.Left, Frame.Bottom - Frame.Top)
                                 : C.Output;
        const TViewDescription View{FileName,          Zoom,        ViewSize.width(),
                                    ViewSize.height(), Orientation, {}};
        const TViewPart Part = DrawViewPart(View, Frame, Output.width(), Output.height());
        for (const TDecodedPhoto &Photo : Shared) {
          const TViewPart Again =
              DrawViewPart(View, Frame, Output.width(), Output.height(), &Photo);
          EXPECT_TRUE(Again.Pixels == Part.Pixels) << "with a decode at " << Photo.Eighths;
          EXPECT_EQ(Again.Origin, Part.Origin);
          EXPECT_EQ(Again.Outcome, Part.Outcome);
        }
        const TCrop Expected = CutCrop(Whole, QPoint(0, 0), Frame, Output.width(), Output.height());
        if (Part.Pixels.isNull()) {
          EXPECT_FALSE(Expected.AnyPhotoPixel) << "a part is drawn wherever the frame is on";
          continue;
        }
        const QRect Area(Part.Origin, Part.Pixels.size());
        EXPECT_TRUE(QRect(QPoint(0, 0), ViewSize).contains(Area));
        // Only what the frame takes, never the rest of the view.
        EXPECT_LE(Area.width(), Frame.Right - Frame.Left);
        EXPECT_LE(Area.height(), Frame.Bottom - Frame.Top);
        EXPECT_TRUE(Part.Pixels == Whole.copy(Area)) << "pixels differ from the whole view";
        const TCrop Crop =
            CutCrop(Part.Pixels, Part.Origin, Frame, Output.width(), Output.height());
        EXPECT_TRUE(Crop.Picture == Expected.Picture);
        EXPECT_EQ(Crop.AnyPhotoPixel, Expected.AnyPhotoPixel);
        if (WholeOutcome == TDrawOutcome::Complete) {
          EXPECT_EQ(Part.Outcome, TDrawOutcome::Complete);
        }
      }
    }
  }

  QTemporaryDir Folder;
};

TEST_F(ViewPart, EveryKindOfJpegDrawsAsInTheWholeViewAtEveryZoom) {
  const QImage Picture = Photo(937, 611);
  for (const TJpegKind Kind : {TJpegKind::Baseline, TJpegKind::Progressive, TJpegKind::Grayscale,
                               TJpegKind::AdobeCmyk, TJpegKind::RestartMarkers}) {
    SCOPED_TRACE(test::KindName(Kind));
    const QString Path = Write(QStringLiteral("%1.jpg").arg(test::KindName(Kind)),
                               test::EncodeJpeg(Picture, Kind, 90));
    ExpectSameAsWholeView(Path, Picture.size());
  }
}

TEST_F(ViewPart, TurnedAsAViewerShowsItDrawsAsInTheWholeView) {
  const QImage Picture = Photo(900, 700);
  const QString Path =
      Write(QStringLiteral("p.jpg"), test::EncodeJpeg(Picture, TJpegKind::Baseline, 90));
  for (int Orientation = 2; Orientation <= 8; ++Orientation) {
    SCOPED_TRACE(testing::Message() << "orientation " << Orientation);
    ExpectSameAsWholeView(Path, Picture.size(), Orientation);
  }
}

TEST_F(ViewPart, ADecodeOfAnotherPhotoIsNeverDrawnFrom) {
  const QString Mine =
      Write(QStringLiteral("mine.jpg"), test::EncodeJpeg(Photo(320, 240), TJpegKind::Baseline, 90));
  const QString Other =
      Write(QStringLiteral("other.jpg"),
            test::EncodeJpeg(Photo(320, 240).mirrored(true, true), TJpegKind::Baseline, 90));
  const TViewDescription View{Mine, 50, 160, 120, 0, {}};
  const TViewPart Own = DrawViewPart(View, {10, 10, 74, 90}, 64, 80);
  for (const TDecodedPhoto &Decode : Decodes(Other)) {
    EXPECT_TRUE(DrawViewPart(View, {10, 10, 74, 90}, 64, 80, &Decode).Pixels == Own.Pixels)
        << Decode.Eighths;
  }
}

TEST_F(ViewPart, ADamagedPhotoLeavesTheSameRowsWhiteAsInTheWholeView) {
  const QImage Picture = Photo(640, 480);
  const QByteArray Jpeg = test::EncodeJpeg(Picture, TJpegKind::Baseline, 90);
  const QString Path = Write(QStringLiteral("cut.jpg"), Jpeg.left(Jpeg.size() * 6 / 10));
  ExpectSameAsWholeView(Path, Picture.size());
  // A frame below where the data runs out has nothing of the photo.
  const TViewPart Bottom = DrawViewPart({Path, 100, 640, 480, 0, {}}, {0, 400, 64, 480}, 64, 80);
  EXPECT_EQ(Bottom.Outcome, TDrawOutcome::Nothing);
  const TViewPart Top = DrawViewPart({Path, 100, 640, 480, 0, {}}, {0, 0, 64, 80}, 64, 80);
  EXPECT_EQ(Top.Outcome, TDrawOutcome::Complete);
}

} // namespace
} // namespace quadrel
