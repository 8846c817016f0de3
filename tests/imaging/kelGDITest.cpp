// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelGDI.h"

#include "jpegfixtures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace quadrel {
namespace {

using test::TJpegKind;

// Draws image files into in-memory targets and checks the reported outcome together with the
// pixels. The tests write a picture to a temporary folder, fill a target with one marker colour,
// draw through three corner points and then sample or compare the result. The corners say where
// the picture's upper left, upper right and lower left go, so the same calls cover scaling,
// mirroring, turning and clipping. The marker is opaque magenta, which is none of the four
// quadrant colours, so a pixel the drawing never reached can be told from a drawn one.
constexpr QRgb Untouched = 0xFFFF00FF;

// A new QImage has uninitialised pixels, so the fill is what makes two blanks comparable.
// Format_Grayscale8 cannot hold magenta; direct comparisons with Untouched are made on RGB32
// targets.
QImage Blank(int Width, int Height, QImage::Format Format) {
  QImage Target(Width, Height, Format);
  Target.fill(QColor::fromRgb(Untouched));
  return Target;
}

// Stretches the picture over the whole target. The corners are outer edges and not pixel centres:
// a 64 x 48 target gets (0, 0), (64, 0) and (0, 48).
TDrawOutcome Draw(const QString &FileName, QImage &Target) {
  return DrawImageFileChecked(FileName, Target, {0, 0}, {Target.width(), 0}, {0, Target.height()});
}

::testing::AssertionResult Near(QColor Expected, QColor Actual, int Tolerance) {
  // The worst single channel decides, not the sum, and alpha is ignored. Expected (128, 128, 128)
  // against (120, 140, 128) gives 12, which passes a tolerance of 16 but not one of 6.
  const int Worst = std::max({std::abs(Expected.red() - Actual.red()),
                              std::abs(Expected.green() - Actual.green()),
                              std::abs(Expected.blue() - Actual.blue())});
  if (Worst <= Tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected " << qPrintable(Expected.name()) << ", got " << qPrintable(Actual.name());
}

// What Colour becomes in a pixel of Format.
QColor InFormat(QColor Colour, QImage::Format Format) {
  // The round trip through a single pixel gives the expected colour the same loss as the target,
  // such as the 5, 6 and 5 bits per channel of RGB16.
  QImage Pixel(1, 1, QImage::Format_RGB32);
  Pixel.fill(Colour);
  return Pixel.convertToFormat(Format).pixelColor(0, 0);
}

// The centre of each quadrant of the drawn picture keeps the quadrant's colour.
void ExpectQuadrants(const QImage &Drawn, TJpegKind Kind, bool Mirrored = false) {
  const int W = Drawn.width();
  const int H = Drawn.height();
  // The order follows the data: first what the JPEG kind does to the colour, then what the
  // target's format does to it.
  const auto Seen = [&](QColor Colour) {
    return InFormat(test::AsStored(Colour, Kind), Drawn.format());
  };
  const QColor Red = Seen(Qt::red);
  const QColor Green = Seen(Qt::green);
  const QColor Blue = Seen(Qt::blue);
  const QColor White = Seen(Qt::white);
  // The divisions round down and still land inside the quadrants: 64 x 48 is sampled at x 16 and
  // 48 and y 12 and 36, while 3 x 2 is sampled at x 0 and 2 and y 0 and 1, which avoids the middle
  // column where left and right mix.
  EXPECT_TRUE(Near(Mirrored ? Green : Red, Drawn.pixelColor(W / 4, H / 4), 16)) << "upper left";
  EXPECT_TRUE(Near(Mirrored ? Red : Green, Drawn.pixelColor(3 * W / 4, H / 4), 16))
      << "upper right";
  EXPECT_TRUE(Near(Mirrored ? White : Blue, Drawn.pixelColor(W / 4, 3 * H / 4), 16))
      << "lower left";
  EXPECT_TRUE(Near(Mirrored ? Blue : White, Drawn.pixelColor(3 * W / 4, 3 * H / 4), 16))
      << "lower right";
}

class DrawImageFileTest : public ::testing::Test {
protected:
  // A failed write is only recorded and the path is returned anyway, because gtest's ASSERT macros
  // need a function that returns void.
  QString Write(const QString &Name, const QByteArray &Data) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, Data));
    return Path;
  }
  // The file name depends on the kind alone, so a test that needs two sizes of one kind at once
  // must give the second another name.
  QString WriteKind(TJpegKind Kind, int Width = 64, int Height = 48) {
    return Write(QStringLiteral("%1.jpg").arg(test::KindName(Kind)),
                 test::EncodeJpeg(test::Quadrants(Width, Height), Kind));
  }

  // gtest builds a new fixture for each test, so files are not shared between tests, and the
  // folder is removed with the fixture.
  QTemporaryDir Folder;
};

// Eight kinds, seven formats and five sizes make 280 combinations. Each file is written once and
// then read by 35 of them.
TEST_F(DrawImageFileTest, EveryKindInEveryTargetFormatAndSize) {
  const TJpegKind Kinds[] = {TJpegKind::Baseline,       TJpegKind::Grayscale,
                             TJpegKind::Progressive,    TJpegKind::Arithmetic,
                             TJpegKind::RestartMarkers, TJpegKind::AdobeCmyk,
                             TJpegKind::PlainCmyk,      TJpegKind::Ycck};
  // Scanline formats and two that go through QPainter.
  const QImage::Format Formats[] = {QImage::Format_RGB32,     QImage::Format_ARGB32_Premultiplied,
                                    QImage::Format_RGB888,    QImage::Format_BGR888,
                                    QImage::Format_RGBA8888,  QImage::Format_RGB16,
                                    QImage::Format_Grayscale8};
  // Same size, an exact DCT scale, area-averaged, and a changed aspect ratio.
  const QSize Sizes[] = {{64, 48}, {16, 12}, {23, 17}, {40, 47}, {3, 2}};
  for (const TJpegKind Kind : Kinds) {
    const QString Path = WriteKind(Kind);
    for (const QImage::Format Format : Formats) {
      for (const QSize Size : Sizes) {
        SCOPED_TRACE(testing::Message() << test::KindName(Kind) << " format " << Format << " "
                                        << Size.width() << "x" << Size.height());
        QImage Target = Blank(Size.width(), Size.height(), Format);
        EXPECT_EQ(Draw(Path, Target), TDrawOutcome::Complete);
        // The target is passed by reference and could come back as a different image, so its
        // format is checked as well as its pixels.
        EXPECT_EQ(Target.format(), Format);
        if (Format == QImage::Format_Grayscale8) {
          // Grey is whatever Qt's conversion makes of the colour picture.
          QImage Colour = Blank(Size.width(), Size.height(), QImage::Format_RGB32);
          Draw(Path, Colour);
          EXPECT_EQ(Target, Colour.convertToFormat(Format));
        } else {
          ExpectQuadrants(Target, Kind);
        }
      }
    }
  }
}

TEST_F(DrawImageFileTest, ReductionIsSmooth) {
  // Fine detail must average out, not alias: stripes one pixel wide shrink to mid grey.
  QImage Stripes(200, 160, QImage::Format_RGB32);
  for (int X = 0; X < Stripes.width(); ++X) {
    for (int Y = 0; Y < Stripes.height(); ++Y) {
      Stripes.setPixel(X, Y, X % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  }
  const QString Path =
      Write(QStringLiteral("stripes.jpg"), test::EncodeJpeg(Stripes, TJpegKind::Baseline, 100));
  // 100 x 80 is an exact half of the photo, while 77 x 61 and 13 x 9 shrink it by uneven factors
  // of about 2.6 and 15 across. A draw that picked one source column per pixel would give 0 or
  // 255, at least 127 away from the grey expected.
  for (const QSize Size : {QSize(77, 61), QSize(100, 80), QSize(13, 9)}) {
    QImage Target = Blank(Size.width(), Size.height(), QImage::Format_RGB32);
    Draw(Path, Target);
    // The first and last columns are left out, so that treatment of the picture's edges does not
    // count.
    for (int X = 1; X + 1 < Size.width(); ++X) {
      EXPECT_TRUE(Near(QColor(128, 128, 128), Target.pixelColor(X, Size.height() / 2), 20))
          << Size.width() << " x " << Size.height() << " at x " << X;
    }
  }
}

TEST_F(DrawImageFileTest, MatchesQtsSmoothScaling) {
  QImage Photo(120, 90, QImage::Format_RGB32);
  for (int Y = 0; Y < Photo.height(); ++Y) {
    for (int X = 0; X < Photo.width(); ++X) {
      // No channel wraps around: the largest values are 238, 178 and 208, so the picture is smooth
      // throughout and has no hard edge on which two filters could differ widely.
      Photo.setPixel(X, Y, qRgb(X * 2, Y * 2, (X + Y) % 256));
    }
  }
  const QString Path =
      Write(QStringLiteral("gradient.jpg"), test::EncodeJpeg(Photo, TJpegKind::Baseline, 100));
  // Both sides decode the same JPEG, so compression loss is common to them and the tolerance of 6
  // is left for differences in decoding and scaling.
  QImageReader Reader(Path);
  const QImage Expected =
      Reader.read().scaled(50, 37, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage Target = Blank(50, 37, QImage::Format_RGB32);
  Draw(Path, Target);
  for (int Y = 1; Y + 1 < Target.height(); ++Y) {
    for (int X = 1; X + 1 < Target.width(); ++X) {
      ASSERT_TRUE(Near(Expected.pixelColor(X, Y), Target.pixelColor(X, Y), 6)) << X << ", " << Y;
    }
  }
}

TEST_F(DrawImageFileTest, UnreadableFilesLeaveTheTargetAlone) {
  QFile Fixture(QStringLiteral(QUADREL_TEST_DATA "/truncated-in-huffman-table.jpg"));
  // An unopened fixture would read as empty and merely repeat the empty.jpg case.
  ASSERT_TRUE(Fixture.open(QIODevice::ReadOnly));
  const QByteArray Jpeg = test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline);
  QByteArray HugeBaseline = Jpeg;
  QByteArray HugeProgressive = test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Progressive);
  // The frame header claims 65500 x 65500: height and width follow the SOFn marker at +5.
  for (QByteArray *Data : {&HugeBaseline, &HugeProgressive}) {
    for (const char Sof : {'\xC0', '\xC2'}) {
      // The offset of 5 is the marker's two bytes, the segment length's two and one for the sample
      // precision. A file holds the marker of its own kind, so the search for the other may find
      // nothing and give -1. Four bytes replace four, which keeps the rest of the file in place.
      const qsizetype At = Data->indexOf(QByteArray("\xFF") + Sof);
      if (At >= 0) {
        Data->replace(At + 5, 4, QByteArray("\xFF\xDC\xFF\xDC", 4));
      }
    }
  }
  // Data with a zero byte needs its length spelled out: 2 + 2 + 2 + 7 = 13 for the garbage case,
  // where a plain literal would end after four bytes. The header-only case stops just before the
  // start-of-scan marker, so its tables and frame header are whole.
  const struct {
    const char *Name;
    QByteArray Data;
  } Cases[] = {
      {"empty.jpg", {}},
      {"text.jpg", "not a picture at all"},
      {"soi-only.jpg", QByteArray("\xFF\xD8", 2)},
      {"garbage-after-soi.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x02garbage", 13)},
      {"truncated-in-huffman-table.jpg", Fixture.readAll()},
      {"header-only.jpg", Jpeg.left(Jpeg.indexOf("\xFF\xDA"))},
      {"huge-baseline.jpg", HugeBaseline},
      {"huge-progressive.jpg", HugeProgressive},
      // Arithmetic coding pads a scan cut short with zeros: this one would decode for minutes.
      {"arithmetic-scan-cut-short-4-gigapixels.jpg",
       test::ReadFile(
           QStringLiteral(QUADREL_TEST_DATA "/arithmetic-scan-cut-short-4-gigapixels.jpg"))},
  };
  // QImage shares pixels on copy and detaches on write, so drawing into a copy of Before cannot
  // alter the reference it is compared with.
  const QImage Before = Blank(40, 30, QImage::Format_RGB32);
  for (const auto &Case : Cases) {
    const QString Path = Write(QString::fromLatin1(Case.Name), Case.Data);
    for (const QImage::Format Format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
      QImage Target = Before.convertToFormat(Format);
      EXPECT_EQ(Draw(Path, Target), TDrawOutcome::Nothing) << Case.Name;
      EXPECT_EQ(Target, Before.convertToFormat(Format)) << Case.Name;
      // A turned parallelogram takes the QPainter route.
      EXPECT_EQ(DrawImageFileChecked(Path, Target, {20, 0}, {40, 15}, {0, 15}),
                TDrawOutcome::Nothing)
          << Case.Name << " turned";
      EXPECT_EQ(Target, Before.convertToFormat(Format)) << Case.Name << " turned";
    }
  }
  QImage Target = Before;
  // A missing file is reported by the same outcome as a broken one, not by an exception.
  EXPECT_EQ(Draw(Folder.filePath(QStringLiteral("missing.jpg")), Target), TDrawOutcome::Nothing);
  EXPECT_EQ(Target, Before);
}

TEST_F(DrawImageFileTest, OnlyRegularFilesAreOpened) {
  // A FIFO would block the open and the read for as long as nobody writes to it.
  const QString Fifo = Folder.filePath(QStringLiteral("fifo.jpg"));
  ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  const QString Device = Folder.filePath(QStringLiteral("device.jpg"));
  // This makes a symbolic link to a character device that never reaches an end, so the file type
  // has to be judged on what the link leads to.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Device));
  for (const QString &Path : {Fifo, Device, Folder.path()}) {
    QImage Target = Blank(8, 8, QImage::Format_RGB32);
    EXPECT_EQ(Draw(Path, Target), TDrawOutcome::Nothing) << Path.toStdString();
    EXPECT_EQ(Target, Blank(8, 8, QImage::Format_RGB32));
  }
}

TEST_F(DrawImageFileTest, AHeaderIsNotSoughtBeyondItsBound) {
  // libjpeg skips anything between markers, so it would hunt through gigabytes of zeros to
  // find the header that follows them.
  const QByteArray Jpeg = test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline);
  // 20 << 20 is 20,971,520 zero bytes, placed right after the two-byte start marker. The rest of
  // the photo follows intact, so only the limit on the search can make the draw give up.
  const QString Path =
      Write(QStringLiteral("zeros.jpg"), Jpeg.left(2) + QByteArray(20 << 20, '\0') + Jpeg.mid(2));
  // The photo's own size and twice that size are both tried, so the enlarging route has to keep
  // the bound too.
  for (const QSize Size : {QSize(64, 48), QSize(128, 96)}) {
    QImage Target = Blank(Size.width(), Size.height(), QImage::Format_RGB32);
    EXPECT_EQ(Draw(Path, Target), TDrawOutcome::Nothing);
    EXPECT_EQ(Target, Blank(Size.width(), Size.height(), QImage::Format_RGB32));
  }
}

TEST_F(DrawImageFileTest, TruncatedScanDrawsTheRowsThatDecoded) {
  // A small photo is averaged by the decoding thread, one over a megapixel on helper threads.
  struct TShape {
    // The photo is a square with this side: 64 gives 4,096 pixels, and 1088 gives 1,183,744, which
    // is over a megapixel.
    int Side;
    QSize Sizes[2];
  };
  for (const TShape &Shape : {TShape{64, {QSize(64, 64), QSize(30, 30)}},
                              TShape{1088, {QSize(1000, 990), QSize(1088, 1088)}}}) {
    const int Side = Shape.Side;
    // Noise keeps the scan data large, so that half of it holds the upper rows.
    QImage Noisy = test::Quadrants(Side, Side);
    for (int Y = 0; Y < Side; ++Y) {
      for (int X = 0; X < Side; ++X) {
        // This picks one pixel in five of each row, shifted from row to row, and leaves the
        // quadrants in place between them.
        if ((X * 7 + Y * 13) % 5 == 0) {
          Noisy.setPixel(X, Y, qRgb(X * 4 % 256, Y * 4 % 256, 128));
        }
      }
    }
    const QByteArray Whole = test::EncodeJpeg(Noisy, TJpegKind::Baseline, 100);
    const qsizetype Scan = Whole.indexOf("\xFF\xDA");
    // Cut without an end marker, and cut with one right after the cut (the scan meets a marker).
    const QByteArray Cut = Whole.left(Scan + (Whole.size() - Scan) / 2);
    const QString WholePath = Write(QStringLiteral("whole.jpg"), Whole);
    for (const QByteArray &Data : {Cut, Cut + "\xFF\xD9"}) {
      const QString Path = Write(QStringLiteral("truncated-in-scan.jpg"), Data);
      for (const QSize Size : Shape.Sizes) {
        QImage Target = Blank(Size.width(), Size.height(), QImage::Format_RGB32);
        EXPECT_EQ(Draw(Path, Target), TDrawOutcome::Partial) << Size.width();
        QImage Complete = Blank(Size.width(), Size.height(), QImage::Format_RGB32);
        EXPECT_EQ(Draw(WholePath, Complete), TDrawOutcome::Complete) << Size.width();
        // The top two rows must equal those of the complete photo exactly, with no tolerance. The
        // last row must still show the fill, not filler that a decoder makes up for missing data.
        EXPECT_EQ(Target.copy(0, 0, Size.width(), 2), Complete.copy(0, 0, Size.width(), 2))
            << Size.width();
        EXPECT_EQ(Target.pixel(1, Size.height() - 1), Untouched) << Size.width();
        // A second draw into a new target must match to the pixel, so the result may not depend on
        // thread timing or on leftover memory.
        QImage Again = Blank(Size.width(), Size.height(), QImage::Format_RGB32);
        Draw(Path, Again);
        EXPECT_EQ(Again, Target) << "same file, same picture";
      }
    }
  }
}

TEST_F(DrawImageFileTest, AStoppedDrawReachesNoRow) {
  const QString Small = WriteKind(TJpegKind::Baseline, 64, 48);
  const QString Large = Write(QStringLiteral("large.jpg"),
                              test::EncodeJpeg(test::Quadrants(1280, 960), TJpegKind::Baseline));
  // The flag is already set when the drawing starts, so each route below has to look at it before
  // it writes a first row.
  const std::atomic<bool> Stop{true};
  const struct {
    const char *Name;
    // This refers to Small or Large, which outlive the table.
    const QString &File;
    QSize Size;
    // The turned case sends the photo's top edge down the right side and its left edge along the
    // top towards the left. That is a quarter turn clockwise, and a 64 x 48 photo fills 48 x 64.
    TPoint P0, P1, P2;
  } Cases[] = {
      {"at its own size", Small, {64, 48}, {0, 0}, {64, 0}, {0, 48}},
      {"shrunk", Small, {30, 20}, {0, 0}, {30, 0}, {0, 20}},
      {"shrunk on helper threads", Large, {1200, 900}, {0, 0}, {1200, 0}, {0, 900}},
      {"turned", Small, {48, 64}, {48, 0}, {48, 64}, {0, 0}},
  };
  for (const auto &Case : Cases) {
    const QImage Before = Blank(Case.Size.width(), Case.Size.height(), QImage::Format_RGB32);
    QImage Target = Before;
    EXPECT_EQ(DrawImageFileChecked(Case.File, Target, Case.P0, Case.P1, Case.P2, &Stop),
              TDrawOutcome::Nothing)
        << Case.Name;
    EXPECT_EQ(Target, Before) << Case.Name;
  }
}

TEST_F(DrawImageFileTest, EmptyTargetAndFlatParallelogram) {
  const QString Path = WriteKind(TJpegKind::Baseline);
  // A null image has no width or height, so all three corners fall on (0, 0), and the image must
  // stay null.
  QImage Empty;
  Draw(Path, Empty);
  EXPECT_TRUE(Empty.isNull());
  QImage Target = Blank(10, 10, QImage::Format_RGB32);
  const QImage Before = Target;
  // Two ways to enclose no area: first the upper corners coincide, then all three points lie on
  // one line. The mapping could not be inverted in either case.
  DrawImageFile(Path, Target, {0, 0}, {0, 0}, {0, 10});
  DrawImageFile(Path, Target, {0, 0}, {10, 0}, {20, 0});
  EXPECT_EQ(Target, Before);
}

TEST_F(DrawImageFileTest, OnePixelWidePhoto) {
  QImage Column(1, 40, QImage::Format_RGB32);
  for (int Y = 0; Y < 40; ++Y) {
    Column.setPixel(0, Y, Y < 20 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  }
  const QString Path =
      Write(QStringLiteral("column.jpg"), test::EncodeJpeg(Column, TJpegKind::Baseline));
  // At height 7 a target row covers about 5.7 source rows, so the first lies wholly in the red
  // half and the last wholly in the blue one. A width of one leaves no neighbouring column to
  // average with.
  for (const int Height : {40, 20, 7}) {
    QImage Target = Blank(1, Height, QImage::Format_RGB32);
    Draw(Path, Target);
    EXPECT_TRUE(Near(Qt::red, Target.pixelColor(0, 0), 24)) << Height;
    EXPECT_TRUE(Near(Qt::blue, Target.pixelColor(0, Height - 1), 24)) << Height;
  }
}

TEST_F(DrawImageFileTest, ParallelogramsAndPlacement) {
  const QString Path = WriteKind(TJpegKind::Baseline);
  QImage Mirrored = Blank(32, 24, QImage::Format_RGB32);
  // The upper left corner goes to the right edge and the upper right to the left one, which swaps
  // left and right and keeps top and bottom.
  DrawImageFile(Path, Mirrored, {32, 0}, {0, 0}, {32, 24});
  ExpectQuadrants(Mirrored, TJpegKind::Baseline, true);

  // Larger than the photo: scaled up through QPainter.
  QImage Enlarged = Blank(128, 96, QImage::Format_RGB32);
  Draw(Path, Enlarged);
  ExpectQuadrants(Enlarged, TJpegKind::Baseline);

  // Partly outside the target: only the inside is drawn, the rest keeps its pixels.
  QImage Offset = Blank(40, 30, QImage::Format_RGB32);
  // The photo covers x from -16 to 16 and y from -12 to 12, so only its lower right quadrant, the
  // white one, falls inside, on 16 x 12 pixels. (14, 10) is still within it, while (20, 4) is past
  // its right edge and (4, 20) below it.
  DrawImageFile(Path, Offset, {-16, -12}, {16, -12}, {-16, 12});
  EXPECT_TRUE(Near(Qt::white, Offset.pixelColor(4, 4), 16));
  EXPECT_TRUE(Near(Qt::white, Offset.pixelColor(14, 10), 16));
  EXPECT_EQ(Offset.pixel(20, 4), Untouched);
  EXPECT_EQ(Offset.pixel(4, 20), Untouched);
}

TEST_F(DrawImageFileTest, OtherImageFormatsAndChinesePaths) {
  const QString Png = Folder.filePath(QStringLiteral("照片.png"));
  ASSERT_TRUE(test::Quadrants(64, 48).save(Png, "PNG"));
  const QString Jpeg = Write(QStringLiteral("证件照.jpg"),
                             test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline));
  for (const QString &Path : {Png, Jpeg}) {
    QImage Target = Blank(20, 15, QImage::Format_RGB32);
    EXPECT_EQ(Draw(Path, Target), TDrawOutcome::Complete);
    ExpectQuadrants(Target, TJpegKind::Baseline);
  }
}

// A photo drawn turned on a worker, scaled and painted by Qt: Qt's own pool may lend one thread,
// not one per core on top of the workers.
TEST_F(DrawImageFileTest, ATurnedDrawOnAWorkerTakesOneOfQtsThreads) {
  const QString Photo = WriteKind(TJpegKind::Baseline, 1600, 1200);
  QThreadPool *QtPool = QThreadPool::globalInstance();
  const int Expiry = QtPool->expiryTimeout();
  // Idle pool threads left by earlier tests would be counted in Before, and the draw could then
  // reuse them without raising the count. The short timeout lets them go first. The former one is
  // put back before the draw, so that a thread lent to it is still there to be counted.
  QtPool->setExpiryTimeout(1);
  QtPool->waitForDone();
  QThread::msleep(50);
  QtPool->setExpiryTimeout(Expiry);
  // Linux lists one directory here for each thread of the process.
  const auto Threads = [] {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
  };
  const qsizetype Before = Threads();
  qsizetype During = 0;
  TDrawOutcome Outcome = TDrawOutcome::Nothing;
  std::thread Worker([&] {
    QImage View(1150, 1500, QImage::Format_RGB32);
    View.fill(Qt::white);
    Outcome = DrawImageFileChecked(Photo, View, {1150, 0}, {1150, 1500}, {0, 0});
    // The count is taken on the worker while it still runs, so it includes the worker itself: from
    // 1 before, at most 3 are allowed. The main thread reads the result only after the join, which
    // makes the plain variables enough.
    During = Threads();
  });
  Worker.join();
  EXPECT_EQ(Outcome, TDrawOutcome::Complete);
  EXPECT_LE(During - Before, 2) << "the worker and at most one of Qt's";
}

TEST_F(DrawImageFileTest, FileIsClosedOnReturn) {
  const QString Path = WriteKind(TJpegKind::Baseline);
  // Listing the folder may itself open a descriptor, but it does so in both counts and cancels
  // out.
  const auto OpenFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
  const auto Before = OpenFiles();
  QImage Target = Blank(16, 12, QImage::Format_RGB32);
  Draw(Path, Target);
  DrawImageFile(Path, Target, {16, 0}, {0, 0}, {16, 12});
  EXPECT_EQ(OpenFiles(), Before);
}

} // namespace
} // namespace quadrel
