// SPDX-License-Identifier: GPL-3.0-or-later
#include "CropEngine.h"

#include "jpegfixtures.h"
#include "kelerror.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

class CropEngine : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Data) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, Data));
    return Path;
  }
  QString Message(const TCropRequest &Request) {
    try {
      RenderCrop(Request);
    } catch (const EKelError &Error) {
      return Error.Message();
    }
    return {};
  }

  QTemporaryDir Folder;
};

TEST_F(CropEngine, ViewSidesRoundHalfToEvenAsTheWindowDoes) {
  EXPECT_EQ(ZoomedSide(5, 50), 2); // 2.5
  EXPECT_EQ(ZoomedSide(7, 50), 4); // 3.5
  EXPECT_EQ(ZoomedSide(333, 30), 100);
  EXPECT_EQ(ZoomedSide(640, 0), 0);
  EXPECT_EQ(ZoomedSide(640, 100), 640);
}

TEST_F(CropEngine, RendersTheFramedPixelsOfThePhotoAtTheZoom) {
  const QString Path = Write(
      "quadrants.jpg", test::EncodeJpeg(test::Quadrants(400, 300), test::TJpegKind::Baseline, 95));
  // At 50 % the view is 200 x 150, and this frame is centred where the quadrants meet.
  const TRenderedCrop Result = RenderCrop({Path, 50, {60, 50, 140, 100}, 80, 50});
  EXPECT_EQ(Result.PhotoSize, QSize(400, 300));
  EXPECT_EQ(Result.ViewSize, QSize(200, 150));
  EXPECT_EQ(Result.Outcome, TDrawOutcome::Complete);
  ASSERT_TRUE(Result.Crop.AnyPhotoPixel);
  const QImage &Crop = Result.Crop.Picture;
  ASSERT_EQ(Crop.size(), QSize(80, 50));
  const auto Near = [](QRgb Pixel, QColor Colour) {
    return std::abs(qRed(Pixel) - Colour.red()) < 12 &&
           std::abs(qGreen(Pixel) - Colour.green()) < 12 &&
           std::abs(qBlue(Pixel) - Colour.blue()) < 12;
  };
  EXPECT_TRUE(Near(Crop.pixel(10, 10), Qt::red));
  EXPECT_TRUE(Near(Crop.pixel(70, 10), Qt::green));
  EXPECT_TRUE(Near(Crop.pixel(10, 40), Qt::blue));
  EXPECT_TRUE(Near(Crop.pixel(70, 40), Qt::white));
}

TEST_F(CropEngine, EncodesAtTheQualityAndDensityGiven) {
  const QImage Picture = test::Quadrants(60, 40);
  const QString Path = Folder.filePath("out.jpg");
  const QString Rough = Folder.filePath("rough.jpg");
  SaveCrop(Picture, 85, 350, Path, nullptr);
  SaveCrop(Picture, 20, 350, Rough, nullptr);
  EXPECT_LT(QFileInfo(Rough).size(), QFileInfo(Path).size());
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  // JFIF APP0: "JFIF\0", version, unit 1 (dots per inch), X and Y density.
  const qsizetype Jfif = Bytes.indexOf(QByteArray("JFIF\0", 5));
  ASSERT_GT(Jfif, 0);
  EXPECT_EQ(Bytes[Jfif + 7], 1);
  EXPECT_EQ((uchar(Bytes[Jfif + 8]) << 8) | uchar(Bytes[Jfif + 9]), 350);
  EXPECT_EQ((uchar(Bytes[Jfif + 10]) << 8) | uchar(Bytes[Jfif + 11]), 350);
  EXPECT_EQ(QImageReader(Path).size(), QSize(60, 40));
}

TEST_F(CropEngine, ZoomZeroAndAFrameOffThePhotoGiveNoPhotoPixel) {
  const QString Path =
      Write("p.jpg", test::EncodeJpeg(test::Quadrants(200, 100), test::TJpegKind::Baseline, 90));
  EXPECT_FALSE(RenderCrop({Path, 0, {0, 0, 40, 40}, 40, 40}).Crop.AnyPhotoPixel);
  EXPECT_FALSE(RenderCrop({Path, 100, {-50, 0, -10, 40}, 40, 40}).Crop.AnyPhotoPixel);
}

TEST_F(CropEngine, BadPhotosAndValuesAreRefusedWithTheirReason) {
  const QString Good =
      Write("good.jpg", test::EncodeJpeg(test::Quadrants(200, 100), test::TJpegKind::Baseline, 90));
  QImage Png(20, 20, QImage::Format_RGB32);
  Png.fill(Qt::red);
  const QString PngPath = Folder.filePath("png.jpg");
  ASSERT_TRUE(Png.save(PngPath, "PNG"));
  const QString Missing = Folder.filePath("missing.jpg");
  EXPECT_EQ(Message({Missing, 50, {0, 0, 10, 10}, 10, 10}),
            QStringLiteral("不能打开文件 %1").arg(Missing));
  EXPECT_TRUE(Message({PngPath, 50, {0, 0, 10, 10}, 10, 10}).startsWith("JPEG error #"));
  EXPECT_EQ(Message({Folder.path(), 50, {0, 0, 10, 10}, 10, 10}),
            QStringLiteral("不能打开文件 %1").arg(Folder.path()));
  const QByteArray Whole =
      test::EncodeJpeg(test::Quadrants(200, 200), test::TJpegKind::Baseline, 90);
  const QString Cut = Write("cut.jpg", Whole.left(Whole.size() / 2));
  EXPECT_EQ(Message({Cut, 100, {0, 150, 40, 190}, 40, 40}),
            QStringLiteral("照片已损坏，取景框里没有能读出的部分：%1").arg(Cut));
  EXPECT_EQ(RenderCrop({Cut, 100, {0, 0, 40, 40}, 40, 40}).Outcome, TDrawOutcome::Complete);
  EXPECT_EQ(Message({Good, 101, {0, 0, 10, 10}, 10, 10}),
            QStringLiteral("缩放比例必须在 0 到 100 之间"));
  EXPECT_EQ(Message({Good, -1, {0, 0, 10, 10}, 10, 10}),
            QStringLiteral("缩放比例必须在 0 到 100 之间"));
  EXPECT_EQ(Message({Good, 50, {0, 0, 10, 10}, 0, 10}),
            QStringLiteral("图片的宽和高必须在 1 到 16384 像素之间"));
}

} // namespace
} // namespace quadrel
