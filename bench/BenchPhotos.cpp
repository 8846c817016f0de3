// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPhotos.h"

#include "FaceDetector.h"
#include "kelimage.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <tuple>
#include <vector>

namespace quadrel {
namespace {

struct TFixtures {
  QTemporaryDir Folder;
  QString Photo12 = Folder.filePath(QStringLiteral("12mp.jpg"));
  QString Photo24 = Folder.filePath(QStringLiteral("24mp.jpg"));
  QString Photo24Other = Folder.filePath(QStringLiteral("24mp-other.jpg"));
  QString Bmp = Folder.filePath(QStringLiteral("frame.bmp"));

  TFixtures() {
    for (const auto &[Path, Width, Height] :
         {std::tuple{Photo12, 4000, 3000}, std::tuple{Photo24, 6000, 4000},
          std::tuple{Photo24Other, 6000, 3992}}) {
      TJPEGImage Jpeg;
      Jpeg.Assign(MakePhoto(Width, Height));
      Jpeg.SetCompressionQuality(90);
      Jpeg.SaveToFile(Path);
    }
    MakePhoto(640, 480).save(Bmp, "BMP");
  }
};

const TFixtures &Fixtures() {
  static const TFixtures Made;
  return Made;
}

} // namespace

QImage MakePhoto(int Width, int Height) {
  QImage Photo(Width, Height, QImage::Format_RGB888);
  std::uint32_t Noise = 2463534242U;
  for (int Y = 0; Y < Height; ++Y) {
    uchar *Row = Photo.scanLine(Y);
    for (int X = 0; X < Width; ++X) {
      Noise ^= Noise << 13;
      Noise ^= Noise >> 17;
      Noise ^= Noise << 5;
      const int Grain = static_cast<int>(Noise & 31) - 16;
      const int Edge = ((X / 157 + Y / 211) % 2) * 60;
      const int R = X * 200 / Width + Edge + Grain;
      const int G = Y * 200 / Height + Grain;
      const int B = (X + Y) * 150 / (Width + Height) + 100 - Edge + Grain;
      Row[3 * X] = static_cast<uchar>(std::clamp(R, 0, 255));
      Row[3 * X + 1] = static_cast<uchar>(std::clamp(G, 0, 255));
      Row[3 * X + 2] = static_cast<uchar>(std::clamp(B, 0, 255));
    }
  }
  return Photo;
}

const QString &BenchPhoto12() {
  return Fixtures().Photo12;
}
const QString &BenchPhoto24() {
  return Fixtures().Photo24;
}
const QString &BenchPhoto24Other() {
  return Fixtures().Photo24Other;
}
const QString &BenchBmp() {
  return Fixtures().Bmp;
}
QString BenchFile(const QString &Name) {
  return Fixtures().Folder.filePath(Name);
}

const QString &BenchCache() {
  static const QString Folder = [] {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(BenchFile(QStringLiteral("cache-home"))));
    const QString Made = TFaceModels::DefaultCacheFolder();
    TFaceModels(TFaceModels::DefaultLandmarkPath(), Made).Load();
    return Made;
  }();
  return Folder;
}

void PlainDecode(const QString &FileName, int Eighths, bool Gray) {
  FILE *File = std::fopen(QFile::encodeName(FileName).constData(), "rb");
  jpeg_error_mgr Error;
  jpeg_decompress_struct Cinfo;
  Cinfo.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Cinfo);
  jpeg_stdio_src(&Cinfo, File);
  jpeg_read_header(&Cinfo, TRUE);
  Cinfo.scale_num = static_cast<unsigned>(Eighths);
  Cinfo.scale_denom = 8;
  Cinfo.out_color_space = Gray ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_start_decompress(&Cinfo);
  std::vector<JSAMPLE> Row(static_cast<std::size_t>(Cinfo.output_width) *
                           static_cast<std::size_t>(Cinfo.output_components));
  while (Cinfo.output_scanline < Cinfo.output_height) {
    JSAMPROW Rows = Row.data();
    jpeg_read_scanlines(&Cinfo, &Rows, 1);
  }
  jpeg_destroy_decompress(&Cinfo);
  std::fclose(File);
}

void WritePortrait(const QString &FileName, int Left, int Width, int Height) {
  QImageReader Reader(QStringLiteral(QUADREL_PORTRAIT));
  Reader.setAutoTransform(false);
  const QImage Large = Reader.read().scaledToHeight(Height, Qt::SmoothTransformation);
  QImage Photo = Large.copy(Left, 0, Width, Height).convertToFormat(QImage::Format_RGB888);
  std::uint32_t Noise = 2463534242U;
  for (int Y = 0; Y < Photo.height(); ++Y) {
    uchar *Row = Photo.scanLine(Y);
    for (int X = 0; X < 3 * Photo.width(); ++X) {
      Noise ^= Noise << 13;
      Noise ^= Noise >> 17;
      Noise ^= Noise << 5;
      Row[X] = static_cast<uchar>(std::clamp(Row[X] + static_cast<int>(Noise & 31) - 16, 0, 255));
    }
  }
  TJPEGImage Jpeg;
  Jpeg.Assign(Photo);
  Jpeg.SetCompressionQuality(90);
  Jpeg.SaveToFile(FileName);
}

double Median(std::vector<double> Values) {
  std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
  return Values[Values.size() / 2];
}

TPeakMemory::TPeakMemory()
    : FSampler([this](std::stop_token Stop) {
        while (!Stop.stop_requested()) {
          const double Now = ResidentMb();
          double Seen = FPeak.load();
          while (Now > Seen && !FPeak.compare_exchange_weak(Seen, Now)) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }) {}

void Paired(benchmark::State &State, const std::function<double()> &Case,
            const std::function<double()> &Reference) {
  std::vector<double> Ratios;
  for (auto _ : State) {
    const double A = Case();
    const double B = Reference();
    Ratios.push_back(A / B);
    State.SetIterationTime(A / 1000);
  }
  State.counters["xReference"] = Median(Ratios);
}

} // namespace quadrel
