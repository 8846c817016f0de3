// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpegfixtures.h"
#include "kelGDI.h"
#include "kelOrientation.h"
#include "kelgrayjpeg.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

using test::TJpegKind;

// Ramps, a checkerboard and a diagonal, at odd sides: a slip of a row, a column or a scale shows.
QImage Detailed(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      // Tiles 5 wide and 7 high alternate between blue 0 and 90: (5, 0) gives 90, (5, 7) gives 0.
      // The unequal sides show up swapped axes.
      const int Board = ((X / 5 + Y / 7) % 2) * 90;
      Image.setPixel(X, Y, qRgb((X * 255) / Width, (Y * 255) / Height, X == Y ? 255 : Board));
    }
  }
  return Image;
}

TDecodedPhoto Decoded(const QString &Path, int Eighths) {
  TDecodedPhoto Photo;
  QString Error;
  // The callback ignores the header and asks for a fixed scale in eighths. A failed decode is
  // recorded but does not stop the test, and the photo is returned as it stands.
  EXPECT_TRUE(DecodePhoto(
      Path, [Eighths](const TPhotoHeader &) { return Eighths; }, Photo, Error))
      << Error.toStdString();
  return Photo;
}

// P0, P1 and P2 are where the photo's top-left, top-right and bottom-left corners land, which also
// describes mirrored and turned pictures.
struct TPlace {
  const char *Name;
  QSize Target;
  TPoint P0;
  TPoint P1;
  TPoint P2;
};

// Upright rectangles at each scale's size and between, partly off the target, larger than the
// photo, and the turns a viewer shows.
std::vector<TPlace> Places(QSize Photo) {
  std::vector<TPlace> Places;
  // For the 203-pixel photo the four decodes are 203, 102, 51 and 26 wide, so 101 and 52 fall just
  // beside a scale and 26 exactly on one.
  for (const int Side : {Photo.width(), 150, 101, 52, 26, 13, 7}) {
    const int Height = Side * Photo.height() / Photo.width();
    Places.push_back({"whole", {Side, Height}, {0, 0}, {Side, 0}, {0, Height}});
    // The rectangle starts left of and above the target, so both edges are clipped. At side 203 it
    // runs from -5 to 198 across a target 68 wide.
    Places.push_back({"a part",
                      {Side / 3 + 1, Height / 2 + 1},
                      {-5, -Height / 4},
                      {Side - 5, -Height / 4},
                      {-5, Height - Height / 4}});
  }
  Places.push_back({"larger than the photo", {300, 200}, {0, 0}, {290, 0}, {0, 190}});
  // Orientation 1 is upright and already covered above. The quarter turns swap width and height,
  // so the target is swapped with them.
  for (int Orientation = 2; Orientation <= 8; ++Orientation) {
    for (const int Side : {120, 40}) {
      const int Height = Side * Photo.height() / Photo.width();
      const QSize Shown = SwapsSides(Orientation) ? QSize(Height, Side) : QSize(Side, Height);
      const TCorners C = OrientedCorners(Orientation, Shown.width(), Shown.height());
      Places.push_back({"turned", Shown, C.P0, C.P1, C.P2});
    }
  }
  return Places;
}

TEST(DecodedPhoto, DrawsAsItsFileAtTheScaleTheFileWouldDecodeAtAndDeclinesTheOthers) {
  QTemporaryDir Folder;
  const QImage Picture = Detailed(203, 149);
  for (const TJpegKind Kind : {TJpegKind::Baseline, TJpegKind::Progressive, TJpegKind::Grayscale,
                               TJpegKind::AdobeCmyk, TJpegKind::PlainCmyk, TJpegKind::Ycck}) {
    const QString Path = Folder.filePath(QStringLiteral("%1.jpg").arg(test::KindName(Kind)));
    ASSERT_TRUE(test::WriteFile(Path, test::EncodeJpeg(Picture, Kind, 90)));
    std::vector<TDecodedPhoto> Decodes;
    for (const int Eighths : {1, 2, 4, 8}) {
      Decodes.push_back(Decoded(Path, Eighths));
      // Scaled sides round up: 203 at four eighths gives (812 + 7) / 8 = 102.
      EXPECT_EQ(Decodes.back().Picture.width(), (203 * Eighths + 7) / 8);
    }
    for (const TPlace &Place : Places(Picture.size())) {
      SCOPED_TRACE(testing::Message() << test::KindName(Kind) << ", " << Place.Name << " "
                                      << Place.Target.width() << " x " << Place.Target.height());
      QImage FromFile(Place.Target, QImage::Format_RGB32);
      FromFile.fill(Qt::white);
      // Drawing straight from the file is the reference for both pixels and outcome.
      const TDrawOutcome FileOutcome =
          DrawImageFileChecked(Path, FromFile, Place.P0, Place.P1, Place.P2);
      int Drawn = 0;
      for (const TDecodedPhoto &Photo : Decodes) {
        QImage Target(Place.Target, QImage::Format_RGB32);
        Target.fill(Qt::white);
        // Shares its pixels with Target until a draw changes them, so it keeps the white state for
        // the check below.
        const QImage Before = Target;
        const std::optional<TDrawOutcome> Outcome =
            DrawDecodedPhoto(Photo, Target, Place.P0, Place.P1, Place.P2);
        // An empty result means this decode has the wrong scale. The target must then be
        // unchanged, so that the caller can still draw from the file.
        if (!Outcome) {
          EXPECT_TRUE(Target == Before) << "declined, yet drew at " << Photo.Eighths;
          continue;
        }
        ++Drawn;
        EXPECT_EQ(*Outcome, FileOutcome);
        EXPECT_TRUE(Target == FromFile) << "not the file's pixels at " << Photo.Eighths;
      }
      // Zero would mean that the matching decode was declined, two that a scale the file would not
      // use got through.
      EXPECT_EQ(Drawn, 1) << "one scale, the file's own";
    }
  }
}

TEST(DecodedPhoto, OtherTargetFormatsAreLeftToTheFile) {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("p.jpg"));
  ASSERT_TRUE(test::WriteFile(Path, test::EncodeJpeg(Detailed(64, 48), TJpegKind::Baseline, 90)));
  // A full-size decode for a target of the same 64 by 48, so the pixel format is what makes these
  // draws decline.
  const TDecodedPhoto Photo = Decoded(Path, 8);
  for (const QImage::Format Format :
       {QImage::Format_RGB888, QImage::Format_RGBA8888, QImage::Format_Grayscale8}) {
    QImage Target(64, 48, Format);
    EXPECT_FALSE(DrawDecodedPhoto(Photo, Target, {0, 0}, {64, 0}, {0, 48})) << Format;
  }
  QImage Target(64, 48, QImage::Format_RGB32);
  // Here the format is the accepted one, but a default-constructed photo holds no picture to draw.
  EXPECT_FALSE(DrawDecodedPhoto(TDecodedPhoto(), Target, {0, 0}, {64, 0}, {0, 48}));
}

} // namespace
} // namespace quadrel
