// SPDX-License-Identifier: GPL-3.0-or-later
#include "JfifDensity.h"

#include "jpegfixtures.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

QByteArray Segment(int Marker, const QByteArray &Body) {
  QByteArray Out;
  Out += char(0xFF);
  Out += char(Marker);
  Out += char((Body.size() + 2) >> 8);
  Out += char((Body.size() + 2) & 0xFF);
  return Out + Body;
}

QByteArray Jfif(int Units, int X) {
  QByteArray Body("JFIF\0\x01\x02", 7);
  Body += char(Units);
  for (int I = 0; I < 2; ++I) {
    Body += char(X >> 8);
    Body += char(X & 0xFF);
  }
  return Segment(0xE0, Body + QByteArray(2, '\0'));
}

const QByteArray Soi("\xFF\xD8", 2);
const QByteArray Scan = Segment(0xDA, QByteArray(10, '\x01'));

TEST(JfifDensityTest, ReadsTheJfifSegmentWhereverTheHeaderPutsIt) {
  const QByteArray Exif = Segment(0xE1, QByteArray("Exif\0\0", 6) + QByteArray(40, 'x'));
  const struct {
    const char *Name;
    QByteArray Head;
    std::optional<double> Expected;
  } Cases[] = {
      {"dots per inch", Soi + Jfif(1, 350) + Scan, 350.0},
      {"dots per centimetre", Soi + Jfif(2, 118) + Scan, 118 * 2.54},
      {"behind an EXIF segment", Soi + Exif + Jfif(1, 300) + Scan, 300.0},
      {"aspect ratio only", Soi + Jfif(0, 1) + Scan, std::nullopt},
      {"no JFIF segment", Soi + Exif + Scan, std::nullopt},
      {"after the scan", Soi + Scan + Jfif(1, 300), std::nullopt},
      {"segment cut off", (Soi + Jfif(1, 300)).left(12), std::nullopt},
      {"not a JPEG", QByteArray("GIF89a"), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(JfifDensity(Case.Head), Case.Expected) << Case.Name;
  }
}

TEST(JfifDensityTest, ReadsWhatLibjpegWrites) {
  // libjpeg's own encoder, without a density set, writes JFIF with an aspect ratio only.
  const QByteArray Jpeg = test::EncodeJpeg(test::Quadrants(16, 16), test::TJpegKind::Baseline);
  EXPECT_EQ(JfifDensity(Jpeg), std::nullopt);
}

// The quality libjpeg was asked for comes back from its tables; no table, no quality.
TEST(JpegQualityTest, ReadsTheQualityLibjpegWroteAt) {
  const QImage Picture = test::Quadrants(64, 64);
  for (const int Quality : {10, 59, 60, 75, 92, 100}) {
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Picture.save(&Buffer, "JPEG", Quality));
    EXPECT_EQ(JpegQuality(Data), Quality);
  }
  EXPECT_EQ(JpegQuality(QByteArray("\xFF\xD8\xFF\xDA", 4)), std::nullopt);
  EXPECT_EQ(JpegQuality(QByteArray("GIF89a")), std::nullopt);
}

} // namespace
} // namespace quadrel
