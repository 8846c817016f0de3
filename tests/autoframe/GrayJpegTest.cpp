// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortraitFixtures.h"
#include "jpegfixtures.h"
#include "kelexif.h"
#include "kelgrayjpeg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <vector>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace quadrel {
namespace {

using test::TJpegKind;

class ReadGrayJpegTest : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Data) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, Data));
    return Path;
  }

  // The failure's text, or "read" when the file was read. The batch's colour decode, with its
  // grey copy or without, fails alike.
  QString Outcome(const QString &Path) {
    TGrayPicture Picture;
    QString Error;
    const auto Scale = [](const TPhotoHeader &) { return 2; };
    TDecodedPhoto Photo;
    QString PhotoError;
    const bool Decoded = DecodePhoto(Path, Scale, Photo, PhotoError);
    TDecodedPhoto Shared;
    TGrayPicture SharedGray;
    QString SharedError;
    const bool BothDecoded =
        DecodePhotoAndGray(Path, Scale, 480, 640, Shared, SharedGray, SharedError);
    if (ReadGrayJpeg(Path, 480, 640, Picture, Error)) {
      EXPECT_TRUE(Decoded) << PhotoError.toStdString();
      EXPECT_TRUE(BothDecoded) << SharedError.toStdString();
      return QStringLiteral("read");
    }
    EXPECT_TRUE(Picture.Pixels.empty());
    EXPECT_FALSE(Decoded);
    EXPECT_FALSE(BothDecoded);
    EXPECT_TRUE(Photo.Picture.isNull());
    EXPECT_TRUE(Shared.Picture.isNull());
    EXPECT_TRUE(SharedGray.Pixels.empty());
    EXPECT_EQ(PhotoError, Error);
    EXPECT_EQ(SharedError, Error);
    return Error;
  }

  QTemporaryDir Folder;
};

TEST_F(ReadGrayJpegTest, LongSideFromTheSmallestFastScaleThenAveragedDown) {
  struct TCase {
    int Width;
    int Height;
    int GrayWidth; // M/8 with M of 1, 2, 4, 8; past 640 averaged down
    int GrayHeight;
  };
  const TCase Cases[] = {
      {6000, 4000, 640, 427}, {3000, 2000, 640, 427}, {2000, 3000, 427, 640},
      {2000, 1500, 500, 375}, {1024, 768, 512, 384},  {512, 512, 512, 512},
      {300, 200, 300, 200},   {5000, 5, 625, 1},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << " x " << Case.Height);
    QImage Photo(Case.Width, Case.Height, QImage::Format_RGB32);
    Photo.fill(Qt::gray);
    const QString Path = Write(QStringLiteral("photo.jpg"), test::Jpeg(Photo));
    TGrayPicture Picture;
    QString Error;
    ASSERT_TRUE(ReadGrayJpeg(Path, 480, 640, Picture, Error)) << Error.toStdString();
    EXPECT_EQ(Picture.Width, Case.GrayWidth);
    EXPECT_EQ(Picture.Height, Case.GrayHeight);
    EXPECT_EQ(Picture.Pixels.size(), std::size_t(Case.GrayWidth) * Case.GrayHeight);
    EXPECT_EQ(Picture.PhotoWidth, Case.Width);
    EXPECT_EQ(Picture.PhotoHeight, Case.Height);
    // The grey copy spans the photo, give or take the DCT's partial last block.
    EXPECT_NEAR(Picture.Width * Picture.ToPhotoX, Case.Width, 8);
    EXPECT_NEAR(Picture.Height * Picture.ToPhotoY, Case.Height, 8);
    EXPECT_EQ(Picture.Orientation, 0);
  }
}

// Waves some ten grey pixels long across and down: a copy that slips by a grey pixel differs by
// half their height, while decodes at other scales blur them alike.
QImage Waves(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const double Across = std::sin(X * 2 * M_PI / 47);
      const double Down = std::sin(Y * 2 * M_PI / 53);
      Image.setPixel(
          X, Y, qRgb(128 + static_cast<int>(90 * Across), 128 + static_cast<int>(90 * Down), 90));
    }
  }
  return Image;
}

// Bytes this thread has read from files so far.
qint64 BytesRead() {
  QFile Io(QStringLiteral("/proc/thread-self/io"));
  if (!Io.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no /proc/thread-self/io";
    return 0;
  }
  return Io.readLine().mid(7).trimmed().toLongLong(); // "rchar: N"
}

// The batch's one decode gives the face search the window's grey copy to the pixel, and the crop
// the picture DecodePhoto gives, at every scale the colour may be decoded at. The file is read a
// second time only where the luma is none of its components, or where a decode at 1/8 is asked
// to give a finer copy.
TEST_F(ReadGrayJpegTest, ADecodeSharedWithTheCropGivesTheReadCopyToThePixel) {
  struct TCase {
    const char *Name;
    QByteArray Jpeg;
    bool LumaComponent = true;
  };
  std::vector<TCase> Cases;
  // The copy's own scale 1/8, 2/8, 4/8 and 8/8, sides in whole blocks or not.
  for (const QSize Size : {QSize(3848, 488), QSize(3000, 2000), QSize(2000, 1500), QSize(1024, 768),
                           QSize(300, 200), QSize(1001, 3003), QSize(1923, 1443)}) {
    Cases.push_back({"4:2:0", test::Jpeg(Waves(Size.width(), Size.height()))});
  }
  const QImage Photo = Waves(1990, 1490);
  const struct {
    const char *Name;
    QSize Luma;
    QSize Chroma;
    bool Progressive;
    bool LumaComponent;
  } Samplings[] = {
      {"4:4:4", {1, 1}, {1, 1}, false, true},
      {"4:2:2", {2, 1}, {1, 1}, false, true},
      {"4:4:0", {1, 2}, {1, 1}, false, true},
      {"4:2:0 progressive", {2, 2}, {1, 1}, true, true},
      {"4:1:1", {4, 1}, {1, 1}, false, true},
      {"4:4:4 progressive", {1, 1}, {1, 1}, true, true},
      // The grey decode upsamples such a luma; its samples are not the block's.
      {"chroma finer than luma", {1, 1}, {2, 2}, false, false},
  };
  for (const auto &S : Samplings) {
    Cases.push_back(
        {S.Name,
         test::EncodeJpeg(Photo, S.Progressive ? TJpegKind::Progressive : TJpegKind::Baseline, 90,
                          {S.Luma, S.Chroma}),
         S.LumaComponent});
  }
  for (const TJpegKind Kind : {TJpegKind::Grayscale, TJpegKind::Arithmetic,
                               TJpegKind::RestartMarkers, TJpegKind::AdobeCmyk, TJpegKind::Ycck}) {
    Cases.push_back({test::KindName(Kind), test::EncodeJpeg(Photo, Kind),
                     Kind != TJpegKind::AdobeCmyk && Kind != TJpegKind::Ycck});
  }
  for (const TCase &Case : Cases) {
    const QString Path = Write(QStringLiteral("photo.jpg"), Case.Jpeg);
    TGrayPicture Read;
    QString Error;
    ASSERT_TRUE(ReadGrayJpeg(Path, 480, 640, Read, Error)) << Case.Name;
    const int Own = GrayCopyEighths(Read.PhotoWidth, Read.PhotoHeight, 480);
    for (const int Eighths : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << Case.Name << ' ' << Read.PhotoWidth << " x "
                                      << Read.PhotoHeight << ", colour at " << Eighths << "/8");
      const auto Scale = [Eighths](const TPhotoHeader &) { return Eighths; };
      TDecodedPhoto Alone;
      ASSERT_TRUE(DecodePhoto(Path, Scale, Alone, Error));
      TDecodedPhoto Photo;
      TGrayPicture Gray;
      const qint64 Before = BytesRead();
      ASSERT_TRUE(DecodePhotoAndGray(Path, Scale, 480, 640, Photo, Gray, Error))
          << Error.toStdString();
      const bool ReadOnce = BytesRead() - Before < Case.Jpeg.size() * 3 / 2;
      EXPECT_EQ(ReadOnce, Case.LumaComponent && (Eighths > 1 || Own == 1));
      EXPECT_EQ(Photo.Picture, Alone.Picture);
      EXPECT_EQ(Photo.Eighths, Eighths);
      ASSERT_EQ(Gray.Width, Read.Width);
      ASSERT_EQ(Gray.Height, Read.Height);
      EXPECT_EQ(Gray.PhotoWidth, Read.PhotoWidth);
      EXPECT_EQ(Gray.PhotoHeight, Read.PhotoHeight);
      EXPECT_DOUBLE_EQ(Gray.ToPhotoX, Read.ToPhotoX);
      EXPECT_DOUBLE_EQ(Gray.ToPhotoY, Read.ToPhotoY);
      std::size_t Differ = 0;
      for (std::size_t I = 0; I < Read.Pixels.size(); ++I) {
        Differ += Gray.Pixels[I] != Read.Pixels[I] ? 1 : 0;
      }
      EXPECT_EQ(Differ, 0U) << "grey pixels differ";
    }
  }
}

TEST_F(ReadGrayJpegTest, EveryKindOfJpegGivesItsLuma) {
  const QColor Colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
  for (const TJpegKind Kind :
       {TJpegKind::Baseline, TJpegKind::Grayscale, TJpegKind::Progressive, TJpegKind::Arithmetic,
        TJpegKind::RestartMarkers, TJpegKind::AdobeCmyk, TJpegKind::PlainCmyk, TJpegKind::Ycck}) {
    // Large enough to be averaged down from a DCT scale.
    for (const auto &[Width, Height] : {std::pair{800, 600}, std::pair{1600, 1200}}) {
      SCOPED_TRACE(testing::Message() << test::KindName(Kind) << ' ' << Width);
      const QString Path = Write(QStringLiteral("%1.jpg").arg(test::KindName(Kind)),
                                 test::EncodeJpeg(test::Quadrants(Width, Height), Kind));
      TGrayPicture Picture;
      QString Error;
      ASSERT_TRUE(ReadGrayJpeg(Path, 480, 640, Picture, Error)) << Error.toStdString();
      ASSERT_EQ(Picture.Width, 640);
      for (int Quadrant = 0; Quadrant < 4; ++Quadrant) {
        const QColor C = Colours[Quadrant];
        const int Luma = (299 * C.red() + 587 * C.green() + 114 * C.blue() + 500) / 1000;
        const int X = (Quadrant % 2 == 0 ? 1 : 3) * Picture.Width / 4;
        const int Y = (Quadrant < 2 ? 1 : 3) * Picture.Height / 4;
        EXPECT_NEAR(Picture.Pixels[std::size_t(Y) * Picture.Width + X], Luma, 6)
            << "quadrant " << Quadrant;
      }
    }
  }
}

TEST_F(ReadGrayJpegTest, OrientationFromTheExifSegment) {
  const QByteArray Plain = test::Jpeg(test::Quadrants(64, 48));
  for (const int Orientation : {1, 3, 6, 8}) {
    const QString Path =
        Write(QStringLiteral("turned.jpg"), test::WithOrientation(Plain, Orientation));
    TGrayPicture Picture;
    QString Error;
    ASSERT_TRUE(ReadGrayJpeg(Path, 480, 640, Picture, Error));
    EXPECT_EQ(Picture.Orientation, Orientation);
    // Drawn as stored: the picture is not turned.
    EXPECT_EQ(Picture.Width, 64);
  }
}

// Where a JPEG's SOF segment keeps its height and width.
qsizetype FrameHeaderAt(const QByteArray &Jpeg) {
  qsizetype At = 2;
  while (At + 4 <= Jpeg.size() && uchar(Jpeg[At]) == 0xFF) {
    const auto Marker = uchar(Jpeg[At + 1]);
    if (Marker >= 0xC0 && Marker <= 0xC2) {
      return At + 5;
    }
    At += 2 + (uchar(Jpeg[At + 2]) << 8 | uchar(Jpeg[At + 3]));
  }
  return -1;
}

TEST_F(ReadGrayJpegTest, RefusesWhatIsNotACompletePhoto) {
  const QByteArray Photo = test::Jpeg(test::Quadrants(800, 600));
  QByteArray Huge = Photo;
  const qsizetype Sof = FrameHeaderAt(Huge);
  ASSERT_GT(Sof, 0);
  Huge.replace(Sof, 4, QByteArray("\xEA\x60\xEA\x60", 4)); // 60000 x 60000
  const QString Fifo = Folder.filePath(QStringLiteral("fifo.jpg"));
  ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("folder.jpg")));
  struct TCase {
    const char *Name;
    QString Path;
    QString Error;
  };
  const QString Missing = Folder.filePath(QStringLiteral("missing.jpg"));
  const QString Folder2 = Folder.filePath(QStringLiteral("folder.jpg"));
  const TCase Cases[] = {
      {"missing", Missing, QStringLiteral("不能打开文件 ") + Missing},
      {"fifo", Fifo, QStringLiteral("不能打开文件 ") + Fifo},
      {"folder", Folder2, QStringLiteral("不能打开文件 ") + Folder2},
      {"empty", Write(QStringLiteral("empty.jpg"), {}),
       QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EOF)},
      {"text", Write(QStringLiteral("text.jpg"), "not a photo"),
       QStringLiteral("JPEG error #%1").arg(JERR_NO_SOI)},
      {"half a scan", Write(QStringLiteral("half.jpg"), Photo.left(Photo.size() / 2)),
       QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EOF)},
      {"truncated in a Huffman table",
       QStringLiteral(QUADREL_TEST_DATA "/truncated-in-huffman-table.jpg"),
       QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EOF)},
      {"60000 x 60000 header", Write(QStringLiteral("huge.jpg"), Huge),
       QStringLiteral("照片太大（60000 × 60000 像素）")},
  };
  for (const TCase &Case : Cases) {
    EXPECT_EQ(Outcome(Case.Path), Case.Error) << Case.Name;
  }
}

QByteArray Exif(const QByteArray &Tiff) {
  return QByteArray("Exif\0\0", 6) + Tiff;
}

int Orientation(const QByteArray &Body) {
  return ExifOrientation(reinterpret_cast<const unsigned char *>(Body.constData()),
                         static_cast<std::size_t>(Body.size()));
}

TEST(ExifOrientationTest, ReadsTheTagAndNothingOutsideTheSegment) {
  // One IFD entry after the 8-byte TIFF header: tag, type, count, value.
  const QByteArray Motorola("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0",
                            26);
  const QByteArray Intel(
      "II\x2A\0\x08\0\0\0\x02\0\x0F\x01\x02\0\x04\0\0\0\0\0\0\0\x12\x01\x03\0\x01\0\0\0\x08\0\0\0",
      34);
  struct TCase {
    const char *Name;
    QByteArray Body;
    int Expected;
  };
  const auto Patched = [](QByteArray Data, qsizetype At, char Byte) {
    Data[At] = Byte;
    return Data;
  };
  const TCase Cases[] = {
      {"big-endian", Exif(Motorola), 6},
      {"little-endian, second entry", Exif(Intel), 8},
      {"not EXIF", QByteArray("XMP packet", 10), 0},
      {"signature only", Exif({}), 0},
      {"cut in the entry", Exif(Motorola.left(20)), 0},
      {"directory past the end", Exif(Patched(Motorola, 7, '\x40')), 0},
      {"directory offset overflowing", Exif(Patched(Patched(Motorola, 4, '\xFF'), 7, '\xFF')), 0},
      {"entry count past the end",
       Exif(Patched(Patched(Patched(Motorola, 8, '\xFF'), 9, '\xFF'), 11, '\x13')), 0},
      {"not a SHORT", Exif(Patched(Motorola, 13, '\x04')), 0},
      {"two values", Exif(Patched(Motorola, 17, '\x02')), 0},
      {"value 0", Exif(Patched(Motorola, 19, '\0')), 0},
      {"value 9", Exif(Patched(Motorola, 19, '\x09')), 0},
      {"no byte order", Exif(Patched(Motorola, 0, 'X')), 0},
      {"no 42", Exif(Patched(Motorola, 3, '\x2B')), 0},
  };
  for (const TCase &Case : Cases) {
    EXPECT_EQ(Orientation(Case.Body), Case.Expected) << Case.Name;
  }
}

} // namespace
} // namespace quadrel
