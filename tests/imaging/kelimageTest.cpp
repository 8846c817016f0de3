// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelimage.h"

#include "jpegfixtures.h"
#include "kelerror.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace quadrel {
namespace {

// Writes, reads and deliberately fails JPEG files through TJPEGImage, checking the bytes on disk
// as well as what the object reports. The fixture gives a test its own temporary folder; Save
// encodes a bitmap into it, and Segments or LuminanceTable then takes the file apart without help
// from TJPEGImage. Expected quantisation values come from Scaled applied to the two tables here.
// Failures are compared as message texts through ErrorOf, often followed by a listing of the
// folder that would show leftover files.
constexpr int StandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// One row is enough: the chrominance check compares only entries 0 and 1, whose places are the
// same in zigzag and in row order.
constexpr int StandardChrominance[8] = {17, 18, 24, 47, 99, 99, 99, 99}; // first row

// The libjpeg quality formula in integer arithmetic. Quality 90 gives a scale of 20, so 16 becomes
// (320 + 50) / 100 = 3; quality 30 gives 5000 / 30 = 166, so 17 becomes 28. Quality must not be 0,
// which would divide by zero; callers pass the clamped value.
int Scaled(int Base, int Quality) {
  const int Scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
  // At quality 100 the scale is 0 and every entry would come out as 0, which is no valid divisor,
  // so it is raised to 1. The upper bound keeps entries within the 8 bits of a baseline table.
  return std::clamp((Base * Scale + 50) / 100, 1, 255);
}

// Payload starts after the two length bytes, so the offsets used in the tests count from there:
// byte 0 of an SOS payload is its component count.
struct TSegment {
  uchar Marker;
  QByteArray Payload;
};

// The marker segments of a JPEG file up to and including the first SOS.
std::vector<TSegment> Segments(const QByteArray &File) {
  std::vector<TSegment> Found;
  // The start-of-image marker has no length field, so the walk begins behind its two bytes.
  qsizetype At = 2;
  while (At + 4 <= File.size() && uchar(File[At]) == 0xFF) {
    const auto Marker = uchar(File[At + 1]);
    // The length is big-endian and counts its own two bytes but not the marker. A JFIF header with
    // 00 10 is 16 long: 14 bytes of payload, and the next marker lies 18 bytes on, at offset 20.
    const int Length = uchar(File[At + 2]) << 8 | uchar(File[At + 3]);
    Found.push_back({Marker, File.mid(At + 4, Length - 2)});
    At += 2 + Length;
    // Entropy-coded data without a length follows the scan header, so there is no next segment to
    // step to.
    if (Marker == 0xDA) {
      break;
    }
  }
  return Found;
}

// Photo-like enough to give real quantisation and Huffman work.
QImage Picture(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      // Red and green are smooth ramps, while blue wraps around and makes sharp edges: in row 0 it
      // goes from 252 at X = 36 to 3 at X = 37.
      Image.setPixel(X, Y, qRgb(X * 255 / Width, Y * 255 / Height, (X * 7 + Y * 3) % 256));
    }
  }
  return Image;
}

// Lets libjpeg parse the header and takes table slot 0. Its quantval is in row order, not zigzag,
// so it compares index by index with StandardLuminance. The file must have a readable header: the
// standard error handler ends the whole process on a fatal error.
std::vector<int> LuminanceTable(const QString &FileName) {
  const QByteArray Data = test::ReadFile(FileName);
  jpeg_decompress_struct Cinfo;
  jpeg_error_mgr Error;
  // The error manager has to be in place before the decompressor is created, because creation
  // itself may report an error through it.
  Cinfo.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Cinfo);
  // libjpeg reads straight from this buffer without copying it, so Data has to live until the
  // header has been read.
  jpeg_mem_src(&Cinfo, reinterpret_cast<const unsigned char *>(Data.constData()),
               static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&Cinfo, TRUE);
  // Copied out now, since destroying the decompressor frees the memory the table lies in.
  std::vector<int> Table(Cinfo.quant_tbl_ptrs[0]->quantval, Cinfo.quant_tbl_ptrs[0]->quantval + 64);
  jpeg_destroy_decompress(&Cinfo);
  return Table;
}

// Turns the outcome into text so that a table of cases can compare it. Only EKelError is caught;
// another exception type escapes and fails the test. A call that does not throw yields a text no
// expected message equals.
QString ErrorOf(const std::function<void()> &Action) {
  try {
    Action();
  } catch (const EKelError &Error) {
    return QString::fromUtf8(Error.what());
  }
  return QStringLiteral("no error");
}

// GoogleTest builds a new fixture object for each test, so Folder starts empty and is removed with
// its contents afterwards.
class JpegImageTest : public ::testing::Test {
protected:
  QString Path(const QString &Name) const { return Folder.filePath(Name); }
  // Without a Name, each call overwrites the same out.jpg. A test that compares two such saves
  // must read the first into memory before making the second.
  QString Save(const QImage &Bitmap, int Quality, const QString &Name = QStringLiteral("out.jpg")) {
    TJPEGImage Jpeg;
    Jpeg.Assign(Bitmap);
    Jpeg.SetCompressionQuality(Quality);
    Jpeg.SaveToFile(Path(Name));
    return Path(Name);
  }
  // Hidden entries are listed too, so a temporary file whose name starts with a dot would also
  // show up.
  QStringList Entries() const {
    return QDir(Folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir Folder;
};

TEST_F(JpegImageTest, WritesBaselineJfifWithStandardTables) {
  const QByteArray File = test::ReadFile(Save(Picture(64, 48), 75));
  ASSERT_TRUE(File.startsWith("\xFF\xD8"));
  EXPECT_TRUE(File.endsWith("\xFF\xD9"));
  const std::vector<TSegment> Found = Segments(File);
  ASSERT_FALSE(Found.empty());

  // JFIF requires its APP0 segment directly after the start marker, hence the check of the front
  // element and not a search.
  ASSERT_EQ(Found.front().Marker, 0xE0);
  // "JFIF\0", version 1.01, density unit 0, density 1 x 1, no thumbnail.
  EXPECT_EQ(Found.front().Payload, QByteArray("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));

  int Frames = 0;
  int Scans = 0;
  int HuffmanTables = 0;
  for (const TSegment &Segment : Found) {
    SCOPED_TRACE(testing::Message() << "marker " << std::hex << int(Segment.Marker));
    EXPECT_NE(Segment.Marker, 0xDD) << "no restart interval";
    EXPECT_TRUE(Segment.Marker == 0xE0 || Segment.Marker == 0xDB || Segment.Marker == 0xC0 ||
                Segment.Marker == 0xC4 || Segment.Marker == 0xDA)
        << "only baseline segments";
    if (Segment.Marker == 0xC0) {
      ++Frames;
      // Precision 8, 48 x 64, three components sampled 2x2, 1x1, 1x1.
      EXPECT_EQ(Segment.Payload,
                QByteArray("\x08\x00\x30\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15));
    }
    if (Segment.Marker == 0xDA) {
      ++Scans;
      // A count of 3 means the components are interleaved; separate scans would each announce
      // fewer.
      EXPECT_EQ(uchar(Segment.Payload[0]), 3) << "all components in the one scan";
    }
    if (Segment.Marker == 0xC4) {
      // Each segment may hold several tables: class/id, 16 counts, the values.
      for (qsizetype At = 0; At < Segment.Payload.size(); ++HuffmanTables) {
        // The high half is the class, 0 for DC and 1 for AC, and the low half is the table id.
        const auto ClassAndId = uchar(Segment.Payload[At]);
        QByteArray Counts = Segment.Payload.mid(At + 1, 16);
        int Values = 0;
        for (const char Count : Counts) {
          Values += uchar(Count);
        }
        static const QByteArray Standard[4] = {
            QByteArray("\0\1\5\1\1\1\1\1\1\0\0\0\0\0\0\0", 16),
            QByteArray("\0\2\1\3\3\2\4\3\5\5\4\4\0\0\1\x7d", 16),
            QByteArray("\0\3\1\1\1\1\1\1\1\1\1\0\0\0\0\0", 16),
            QByteArray("\0\2\1\2\4\4\3\4\7\5\4\4\0\1\2\x77", 16)};
        // Maps to the order of Standard: DC 0, AC 0, DC 1, AC 1. For example 0x11 gives 1 * 2 + 1
        // = 3.
        const int Index = (ClassAndId & 0x0F) * 2 + (ClassAndId >> 4);
        // Must stop the test here, as an id of 2 would give index 4 and read past the array.
        ASSERT_LT(Index, 4);
        EXPECT_EQ(Counts, Standard[Index]) << "table " << Index;
        // Skips the class byte, the 16 counts and as many value bytes as the counts add up to. The
        // first DC table has 12 values, so the next table starts 29 bytes on.
        At += 17 + Values;
      }
    }
  }
  EXPECT_EQ(Frames, 1);
  EXPECT_EQ(Scans, 1);
  EXPECT_EQ(HuffmanTables, 4);
  // Segments stops at the first scan, so further ones are only found by searching all bytes.
  // Entropy-coded data cannot match by chance, because a 0xFF in it is followed by a stuffed zero.
  EXPECT_EQ(File.count("\xFF\xDA"), 1) << "one scan in the whole file";
}

TEST_F(JpegImageTest, ADensityIsWrittenInDotsPerInchAndNothingElseChanges) {
  const QString Plain = Save(Picture(32, 24), 90);
  TJPEGImage Jpeg;
  Jpeg.Assign(Picture(32, 24));
  Jpeg.SetCompressionQuality(90);
  Jpeg.SetDensity(350);
  const QString Dense = Path(QStringLiteral("dense.jpg"));
  Jpeg.SaveToFile(Dense);
  // Replaces the 16 bytes after the start marker: marker, length, "JFIF\0", version, unit and both
  // densities. 350 is 0x015E, stored high byte first. The two zero thumbnail bytes behind them
  // stay.
  const QByteArray Expected = test::ReadFile(Plain).replace(
      2, 16, QByteArray("\xFF\xE0\x00\x10JFIF\0\x01\x01\x01\x01\x5E\x01\x5E", 16));
  EXPECT_EQ(test::ReadFile(Dense), Expected) << "unit 1, 350 x 350, every other byte as before";
  // Density 0 brings back the header without a unit. Unlike the quality, a density changed after a
  // save does reach the next file from the same object.
  Jpeg.SetDensity(0);
  Jpeg.SaveToFile(Dense);
  EXPECT_EQ(test::ReadFile(Dense), test::ReadFile(Plain));
}

TEST_F(JpegImageTest, QualityIsClampedAndDecidesTheTables) {
  const struct {
    int Given;
    int Stored;
  } Cases[] = {{90, 90}, {1, 1}, {0, 1}, {-1, 1}, {50, 50}, {100, 100}, {150, 100}, {256, 100}};
  const QImage Bitmap = Picture(32, 32);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Given);
    TJPEGImage Jpeg;
    Jpeg.Assign(Bitmap);
    // Starts from a valid quality, so that an out-of-range value which was ignored and not clamped
    // would show up as 50.
    Jpeg.SetCompressionQuality(50);
    // Set after Assign: still the one the save uses.
    Jpeg.SetCompressionQuality(Case.Given);
    EXPECT_EQ(Jpeg.CompressionQuality(), Case.Stored);
    Jpeg.SaveToFile(Path(QStringLiteral("q.jpg")));
    const std::vector<int> Table = LuminanceTable(Path(QStringLiteral("q.jpg")));
    for (int I = 0; I < 64; ++I) {
      // The extremes saturate: quality 1 has a scale of 5000, so 16 would become 800 and is held
      // at 255, while a given 150 is stored as 100 and makes every entry 1.
      ASSERT_EQ(Table[static_cast<std::size_t>(I)], Scaled(StandardLuminance[I], Case.Stored)) << I;
    }
  }
  EXPECT_EQ(TJPEGImage().CompressionQuality(), 90);
}

TEST_F(JpegImageTest, ChrominanceTableFollowsTheQuality) {
  const QByteArray File = test::ReadFile(Save(Picture(16, 16), 30));
  for (const TSegment &Segment : Segments(File)) {
    // 8-bit tables of 65 bytes each; the second one is chrominance, stored zigzag (0, 1, 5...).
    if (Segment.Marker == 0xDB && Segment.Payload.size() >= 130) {
      // Offset 65 is the head byte of the second table: high half 0 for 8-bit entries, low half 1
      // for the table id. Its entries begin at 66, and at quality 30 the first two are 28 and 30.
      EXPECT_EQ(uchar(Segment.Payload[65]), 1);
      EXPECT_EQ(uchar(Segment.Payload[66]), Scaled(StandardChrominance[0], 30));
      EXPECT_EQ(uchar(Segment.Payload[67]), Scaled(StandardChrominance[1], 30));
    }
  }
}

TEST_F(JpegImageTest, RoundTripKeepsThePixels) {
  const QImage Source = Picture(96, 64);
  QImageReader Reader(Save(Source, 100));
  const QImage Decoded = Reader.read().convertToFormat(QImage::Format_RGB32);
  // Stops before the pixel loop if decoding failed, since a null image has no pixels to read.
  ASSERT_EQ(Decoded.size(), Source.size());
  long Total = 0;
  for (int Y = 0; Y < Source.height(); ++Y) {
    for (int X = 0; X < Source.width(); ++X) {
      const QRgb A = Source.pixel(X, Y);
      const QRgb B = Decoded.pixel(X, Y);
      Total += std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) +
               std::abs(qBlue(A) - qBlue(B));
    }
  }
  // Mean error per channel. Even quality 100 is not exact, because values are rounded and the
  // colour components are stored at half resolution each way.
  EXPECT_LT(double(Total) / (3.0 * Source.width() * Source.height()), 3.0);
}

TEST_F(JpegImageTest, AnySourceFormatIsWrittenInColourAndLeftAlone) {
  QImage Indexed(32, 16, QImage::Format_Indexed8);
  Indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  for (int Y = 0; Y < 16; ++Y) {
    for (int X = 0; X < 32; ++X) {
      Indexed.setPixel(X, Y, X < 16 ? 0 : 1);
    }
  }
  const QImage Sources[] = {Indexed, Picture(32, 16).convertToFormat(QImage::Format_ARGB32),
                            Picture(32, 16).convertToFormat(QImage::Format_Grayscale8),
                            Picture(32, 16).convertToFormat(QImage::Format_RGB16)};
  for (const QImage &Source : Sources) {
    SCOPED_TRACE(Source.format());
    // A deep copy. A plain assignment would share the pixels with Source, and a write into them
    // could go unnoticed.
    const QImage Copy = Source.copy();
    const QByteArray File = test::ReadFile(Save(Source, 90));
    EXPECT_EQ(Source, Copy);
    EXPECT_EQ(Source.format(), Copy.format());
    for (const TSegment &Segment : Segments(File)) {
      if (Segment.Marker == 0xC0) {
        // Byte 5 follows the precision, height and width in the frame header. It is 3 for the grey
        // source as well.
        EXPECT_EQ(uchar(Segment.Payload[5]), 3) << "three components";
      }
    }
  }
  QImageReader Reader(Path(QStringLiteral("out.jpg")));
  ASSERT_TRUE(Save(Indexed, 95).size());
  const QImage Decoded = QImageReader(Path(QStringLiteral("out.jpg"))).read();
  // X = 4 lies in the red half and X = 28 in the blue one, both well away from the edge at 16.
  // Swapped channels would fail both checks; 200 leaves room for coding loss.
  EXPECT_GT(qRed(Decoded.pixel(4, 8)), 200);
  EXPECT_GT(qBlue(Decoded.pixel(28, 8)), 200);
}

TEST_F(JpegImageTest, ThirtyTwoBitPixelsAreWrittenAsTheirPackedCopy) {
  for (const int Quality : {50, 90}) {
    // Neither side is a multiple of 8, so the edge blocks need filling up. The packed copy also
    // has padded rows: 45 * 3 = 135 bytes, aligned by QImage to 136.
    const QImage Words = Picture(45, 23);
    const QByteArray Direct = test::ReadFile(Save(Words, Quality));
    EXPECT_EQ(Direct, test::ReadFile(Save(Words.convertToFormat(QImage::Format_RGB888), Quality)))
        << "quality " << Quality;
  }
}

TEST_F(JpegImageTest, SecondSaveWritesTheSameBytes) {
  TJPEGImage Jpeg;
  Jpeg.Assign(Picture(40, 40));
  Jpeg.SetCompressionQuality(80);
  Jpeg.SaveToFile(Path(QStringLiteral("a.jpg")));
  // Has no effect on the file: after the first save the object goes on writing the picture as
  // encoded at quality 80.
  Jpeg.SetCompressionQuality(10);
  Jpeg.SaveToFile(Path(QStringLiteral("b.jpg")));
  EXPECT_EQ(test::ReadFile(Path(QStringLiteral("a.jpg"))),
            test::ReadFile(Path(QStringLiteral("b.jpg"))));
}

TEST_F(JpegImageTest, NoPictureIsNotSaved) {
  // Assign accepts all three without complaint; the refusal comes only from SaveToFile, with the
  // same message as for an object that was never given a picture.
  const QImage Empty[] = {QImage(), QImage(0, 10, QImage::Format_RGB32),
                          QImage(10, 0, QImage::Format_RGB32)};
  for (const QImage &Bitmap : Empty) {
    TJPEGImage Jpeg;
    Jpeg.Assign(Bitmap);
    Jpeg.SetCompressionQuality(90);
    EXPECT_EQ(ErrorOf([&] { Jpeg.SaveToFile(Path(QStringLiteral("none.jpg"))); }),
              QStringLiteral("没有可保存的图像"));
  }
  EXPECT_EQ(ErrorOf([&] { TJPEGImage().SaveToFile(Path(QStringLiteral("none.jpg"))); }),
            QStringLiteral("没有可保存的图像"));
  EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(JpegImageTest, BitmapToJpegTakesWhatJpegCanHoldAndRefusesTheRestQuietly) {
  QImage Photo = test::Quadrants(64, 48);
  struct TCase {
    const char *Name;
    QImage Bitmap;
    int Quality;
    bool Taken;
    int Width; // what the object holds after
    int QualityAfter;
  };
  // Taken is false only for a bitmap that JPEG cannot hold. An image without pixels counts as
  // taken and fails later, at the save. A refusal leaves the object without a picture and at the
  // default quality of 90, whatever quality was asked for.
  const TCase Cases[] = {
      {"a photo", Photo, 70, true, 64, 70},
      {"a quality past 100", Photo, 300, true, 64, 100},
      {"no pixels", QImage(), 70, true, 0, 70},
      {"a side too long for JPEG", QImage(JpegMaxSide + 1, 1, QImage::Format_RGB32), 70, false, 0,
       90},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // QImage gives a new key when its pixels are modified, so an equal key afterwards shows that
    // the bitmap was left alone without comparing pixels.
    const qint64 Key = Case.Bitmap.cacheKey();
    TJPEGImage Jpeg;
    Jpeg.Assign(test::Quadrants(8, 8)); // the refusal must not leave an earlier picture
    EXPECT_EQ(BitmapToJpeg(Case.Bitmap, Jpeg, Case.Quality), Case.Taken);
    EXPECT_EQ(Jpeg.Width(), Case.Width);
    EXPECT_EQ(Jpeg.CompressionQuality(), Case.QualityAfter);
    EXPECT_EQ(Case.Bitmap.cacheKey(), Key) << "the bitmap was changed";
    if (Case.Width > 0) {
      Jpeg.SaveToFile(Path(QStringLiteral("taken.jpg")));
      EXPECT_EQ(QImage(Path(QStringLiteral("taken.jpg"))).size(), Case.Bitmap.size());
    } else {
      EXPECT_EQ(ErrorOf([&] { Jpeg.SaveToFile(Path(QStringLiteral("none.jpg"))); }),
                QStringLiteral("没有可保存的图像"));
      EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.jpg"))));
    }
  }
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a refusal showed something";
  // The crop export says of a refused picture what the encoder says of it.
  TJPEGImage Direct;
  Direct.Assign(QImage(JpegMaxSide + 1, 1, QImage::Format_RGB32));
  EXPECT_EQ(ErrorOf([&] { Direct.Encoded(); }), TooLargeForJpeg().Message());
}

TEST_F(JpegImageTest, ReadsTheSizeFromTheHeader) {
  using test::TJpegKind;
  for (const TJpegKind Kind : {TJpegKind::Baseline, TJpegKind::Progressive, TJpegKind::Grayscale,
                               TJpegKind::Arithmetic, TJpegKind::AdobeCmyk}) {
    const QString File = Path(QStringLiteral("size.jpg"));
    ASSERT_TRUE(test::WriteFile(File, test::EncodeJpeg(test::Quadrants(37, 21), Kind)));
    TJPEGImage Jpeg;
    Jpeg.LoadFromFile(File);
    EXPECT_EQ(Jpeg.Width(), 37) << test::KindName(Kind);
    EXPECT_EQ(Jpeg.Height(), 21) << test::KindName(Kind);
  }
  // Only the header is needed: the rest of the file may be missing.
  const QByteArray Whole = test::EncodeJpeg(test::Quadrants(300, 200), TJpegKind::Baseline);
  // Keeps 20 bytes from the scan marker on. With three components the scan header takes 14 of
  // them, so only a few bytes of image data remain.
  ASSERT_TRUE(
      test::WriteFile(Path(QStringLiteral("cut.jpg")), Whole.left(Whole.indexOf("\xFF\xDA") + 20)));
  TJPEGImage Cut;
  Cut.LoadFromFile(Path(QStringLiteral("cut.jpg")));
  EXPECT_EQ(Cut.Width(), 300);

  ASSERT_TRUE(test::WriteFile(Path(QStringLiteral("empty.jpg")), {}));
  TJPEGImage Empty;
  // Gives the object a size first, so the zeros below prove that loading an empty file resets it.
  // Such a file is no error, unlike one with garbage in it.
  Empty.Assign(Picture(5, 5));
  Empty.LoadFromFile(Path(QStringLiteral("empty.jpg")));
  EXPECT_EQ(Empty.Width(), 0);
  EXPECT_EQ(Empty.Height(), 0);
}

TEST_F(JpegImageTest, ErrorMessages) {
  ASSERT_TRUE(test::WriteFile(Path(QStringLiteral("garbage.jpg")), "this is no JPEG file"));
  const QString Missing = Path(QStringLiteral("missing.jpg"));
  const QString Garbage = Path(QStringLiteral("garbage.jpg"));
  const QString Broken = QStringLiteral(QUADREL_TEST_DATA "/truncated-in-huffman-table.jpg");
  ASSERT_TRUE(test::WriteFile(Path(QStringLiteral("file")), "x"));
  const QString UnderAFile = Path(QStringLiteral("file/out.jpg"));
  const QString NoFolder = Path(QStringLiteral("no/such/folder/out.jpg"));
  const QString AFolder = Folder.path();
  const QString Fifo = Path(QStringLiteral("fifo.jpg"));
  // Opening a FIFO for reading normally blocks until a writer appears, so the loader has to refuse
  // it without getting stuck there.
  ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  // libjpeg skips anything between markers, so it would hunt through gigabytes of zeros to
  // find the header that follows them.
  const QString Zeros = Path(QStringLiteral("zeros.jpg"));
  const QByteArray Jpeg = test::EncodeJpeg(Picture(8, 8), test::TJpegKind::Baseline);
  // Puts 20 MiB of zeros between the start marker and an otherwise complete file. The expected
  // end-of-input error therefore shows that the loader gives up before it reaches the real header.
  ASSERT_TRUE(test::WriteFile(Zeros, Jpeg.left(2) + QByteArray(20 << 20, '\0') + Jpeg.mid(2)));
  const QImage Bitmap = Picture(8, 8);
  // The returned action keeps its own copy of the name, because the parameter is gone by the time
  // the cases run.
  const auto Load = [](const QString &File) { return [File] { TJPEGImage().LoadFromFile(File); }; };
  const auto SaveTo = [&](const QString &File) {
    return [File, &Bitmap] {
      TJPEGImage Jpeg;
      Jpeg.Assign(Bitmap);
      Jpeg.SaveToFile(File);
    };
  };
  const struct {
    const char *What;
    std::function<void()> Action;
    QString Message;
  } Cases[] = {
      {"missing", Load(Missing), QStringLiteral("不能打开文件 ") + Missing},
      {"folder", Load(AFolder), QStringLiteral("不能打开文件 ") + AFolder},
      {"fifo", Load(Fifo), QStringLiteral("不能打开文件 ") + Fifo},
      {"zeros after the start marker", Load(Zeros),
       QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EOF)},
      {"garbage", Load(Garbage), QStringLiteral("JPEG error #%1").arg(JERR_NO_SOI)},
      {"truncated", Load(Broken), QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EOF)},
      {"parent is a file", SaveTo(UnderAFile), QStringLiteral("不能创建文件 ") + UnderAFile},
      {"no folder", SaveTo(NoFolder), QStringLiteral("不能创建文件 ") + NoFolder},
      {"target is a folder", SaveTo(AFolder), QStringLiteral("不能创建文件 ") + AFolder},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(ErrorOf(Case.Action), Case.Message) << Case.What;
  }
  // The FIFO still exists but is not expected here: QDir lists such special files only when
  // QDir::System is given.
  EXPECT_EQ(Entries(), QStringList({QStringLiteral("file"), QStringLiteral("garbage.jpg"),
                                    QStringLiteral("zeros.jpg")}))
      << "no temporary file left behind";
}

TEST_F(JpegImageTest, FailedSaveKeepsTheOldFile) {
  const QString Target = Path(QStringLiteral("photo.jpg"));
  ASSERT_TRUE(test::WriteFile(Target, "the user's photo"));
  // A file size limit makes the write fail even for root; the signal would kill the test.
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit Old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
  rlimit Small = Old;
  // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
  // limit, but could not restore a lowered hard limit. The encoded 300 x 300 picture is larger
  // than 1000 bytes.
  Small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  const QString Message = ErrorOf([&] {
    TJPEGImage Jpeg;
    Jpeg.Assign(Picture(300, 300));
    Jpeg.SaveToFile(Target);
  });
  // The limit and the signal handler belong to the whole process, so both are restored before any
  // check can end the test. ErrorOf has caught the expected exception by then.
  setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldHandler);
  EXPECT_EQ(Message, QStringLiteral("不能创建文件 ") + Target);
  EXPECT_EQ(test::ReadFile(Target), QByteArray("the user's photo"));
  EXPECT_EQ(Entries(), QStringList(QStringLiteral("photo.jpg")));
}

TEST_F(JpegImageTest, PermissionsOfNewAndReplacedFiles) {
  // A new file gets 0666 without the umask bits, so 022 gives 0644. A replaced file keeps its mode
  // even where the umask would forbid it: 0604 stays 0604 under 077.
  const struct {
    mode_t Umask;
    int Existing; // -1: no file yet
    mode_t Expected;
  } Cases[] = {{022, -1, 0644},   {077, -1, 0600},   {002, -1, 0664},
               {022, 0640, 0640}, {077, 0604, 0604}, {022, 0666, 0666}};
  const QImage Bitmap = Picture(8, 8);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << "umask " << Case.Umask << " existing " << Case.Existing);
    const QString Target = Path(QStringLiteral("perm.jpg"));
    // Removes the file of the case before, whose mode would otherwise carry over into a case that
    // wants a new file.
    QFile::remove(Target);
    if (Case.Existing >= 0) {
      ASSERT_TRUE(test::WriteFile(Target, "old"));
      // Set with chmod because, unlike the mode given at creation, it is not reduced by the umask.
      ASSERT_EQ(chmod(QFile::encodeName(Target).constData(), mode_t(Case.Existing)), 0);
    }
    const mode_t Saved = umask(Case.Umask);
    TJPEGImage Jpeg;
    Jpeg.Assign(Bitmap);
    Jpeg.SaveToFile(Target);
    umask(Saved);
    struct stat Status;
    ASSERT_EQ(stat(QFile::encodeName(Target).constData(), &Status), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(Status.st_mode & 07777, Case.Expected);
    EXPECT_TRUE(test::ReadFile(Target).startsWith("\xFF\xD8"));
  }
}

TEST_F(JpegImageTest, BmpFileToJpeg) {
  const QString Bmp = Path(QStringLiteral("temp.bmp"));
  ASSERT_TRUE(Picture(64, 48).save(Bmp, "BMP"));
  const QString Png = Path(QStringLiteral("png.bmp"));
  // A sound picture under a .bmp name, so the refusal has to come from the contents and not from
  // the extension.
  ASSERT_TRUE(Picture(8, 8).save(Png, "PNG"));
  const struct {
    const char *What;
    QString From;
    QString To;
    bool Result;
  } Cases[] = {
      {"valid", Bmp, Path(QStringLiteral("1.jpg")), true},
      {"missing BMP", Path(QStringLiteral("none.bmp")), Path(QStringLiteral("2.jpg")), false},
      {"not a BMP", Png, Path(QStringLiteral("3.jpg")), false},
      {"no target folder", Bmp, Path(QStringLiteral("none/4.jpg")), false},
  };
  for (const auto &Case : Cases) {
    // Failures are reported by the result alone; an exception would fail the test. The check after
    // it makes sure that a failed conversion leaves no target file.
    EXPECT_EQ(BmpFileToJpeg(Case.From, Case.To), Case.Result) << Case.What;
    EXPECT_EQ(QFile::exists(Case.To), Case.Result) << Case.What;
  }
  TJPEGImage Written;
  Written.LoadFromFile(Path(QStringLiteral("1.jpg")));
  EXPECT_EQ(Written.Width(), 64);
  EXPECT_EQ(Written.Height(), 48);
  EXPECT_EQ(LuminanceTable(Path(QStringLiteral("1.jpg")))[0], Scaled(StandardLuminance[0], 90));
}

} // namespace
} // namespace quadrel
