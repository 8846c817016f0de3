// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpegfixtures.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <vector>

namespace quadrel::test {

namespace {

bool IsCmyk(TJpegKind Kind) {
  return Kind == TJpegKind::AdobeCmyk || Kind == TJpegKind::PlainCmyk || Kind == TJpegKind::Ycck;
}

int Gray(QRgb Pixel) {
  return (299 * qRed(Pixel) + 587 * qGreen(Pixel) + 114 * qBlue(Pixel) + 500) / 1000;
}

} // namespace

const char *KindName(TJpegKind Kind) {
  switch (Kind) {
  case TJpegKind::Baseline:
    return "Baseline";
  case TJpegKind::Grayscale:
    return "Grayscale";
  case TJpegKind::Progressive:
    return "Progressive";
  case TJpegKind::Arithmetic:
    return "Arithmetic";
  case TJpegKind::RestartMarkers:
    return "RestartMarkers";
  case TJpegKind::AdobeCmyk:
    return "AdobeCmyk";
  case TJpegKind::PlainCmyk:
    return "PlainCmyk";
  case TJpegKind::Ycck:
    return "Ycck";
  }
  return "?";
}

QByteArray EncodeJpeg(const QImage &Picture, TJpegKind Kind, int Quality, TJpegSampling Sampling) {
  const QImage Rgb = Picture.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct Cinfo;
  jpeg_error_mgr Error;
  Cinfo.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Cinfo);
  unsigned char *Bytes = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Cinfo, &Bytes, &Size);
  Cinfo.image_width = static_cast<JDIMENSION>(Rgb.width());
  Cinfo.image_height = static_cast<JDIMENSION>(Rgb.height());
  const bool Cmyk = IsCmyk(Kind);
  const bool Mono = Kind == TJpegKind::Grayscale;
  Cinfo.input_components = Cmyk ? 4 : Mono ? 1 : 3;
  Cinfo.in_color_space = Cmyk ? JCS_CMYK : Mono ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&Cinfo);
  jpeg_set_quality(&Cinfo, Quality, TRUE);
  if (Cinfo.num_components == 3) {
    Cinfo.comp_info[0].h_samp_factor = Sampling.Luma.width();
    Cinfo.comp_info[0].v_samp_factor = Sampling.Luma.height();
    for (const int C : {1, 2}) {
      Cinfo.comp_info[C].h_samp_factor = Sampling.Chroma.width();
      Cinfo.comp_info[C].v_samp_factor = Sampling.Chroma.height();
    }
  }
  if (Kind == TJpegKind::Progressive) {
    jpeg_simple_progression(&Cinfo);
  }
  Cinfo.arith_code = Kind == TJpegKind::Arithmetic ? TRUE : FALSE;
  if (Kind == TJpegKind::RestartMarkers) {
    Cinfo.restart_interval = 1;
  }
  if (Kind == TJpegKind::Ycck) {
    jpeg_set_colorspace(&Cinfo, JCS_YCCK);
  }
  if (Kind == TJpegKind::PlainCmyk) {
    Cinfo.write_Adobe_marker = FALSE;
  }
  jpeg_start_compress(&Cinfo, TRUE);
  std::vector<JSAMPLE> Row(static_cast<std::size_t>(Rgb.width()) * 4);
  while (Cinfo.next_scanline < Cinfo.image_height) {
    const uchar *In = Rgb.constScanLine(static_cast<int>(Cinfo.next_scanline));
    for (int X = 0; X < Rgb.width(); ++X) {
      const int R = In[3 * X];
      const int G = In[3 * X + 1];
      const int B = In[3 * X + 2];
      if (Cmyk) {
        const int K = 255 - std::max({R, G, B});
        const auto Ink = [K](int V) { return K == 255 ? 0 : (255 - V - K) * 255 / (255 - K); };
        const int Inks[4] = {Ink(R), Ink(G), Ink(B), K};
        for (int C = 0; C < 4; ++C) {
          Row[4 * static_cast<std::size_t>(X) + C] =
              static_cast<JSAMPLE>(Kind == TJpegKind::PlainCmyk ? Inks[C] : 255 - Inks[C]);
        }
      } else if (Mono) {
        Row[static_cast<std::size_t>(X)] = static_cast<JSAMPLE>(Gray(qRgb(R, G, B)));
      } else {
        std::copy(In + 3 * X, In + 3 * X + 3, Row.begin() + 3 * X);
      }
    }
    JSAMPROW Rows = Row.data();
    jpeg_write_scanlines(&Cinfo, &Rows, 1);
  }
  jpeg_finish_compress(&Cinfo);
  jpeg_destroy_compress(&Cinfo);
  QByteArray Data(reinterpret_cast<const char *>(Bytes), static_cast<qsizetype>(Size));
  std::free(Bytes);
  return Data;
}

QImage Quadrants(int Width, int Height) {
  QImage Picture(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const bool Right = X >= Width / 2;
      const bool Bottom = Y >= Height / 2;
      Picture.setPixel(X, Y,
                       !Bottom ? (Right ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                               : (Right ? qRgb(255, 255, 255) : qRgb(0, 0, 255)));
    }
  }
  return Picture;
}

QColor AsStored(QColor Colour, TJpegKind Kind) {
  if (Kind != TJpegKind::Grayscale) {
    return Colour;
  }
  const int Y = Gray(Colour.rgb());
  return QColor(Y, Y, Y);
}

bool WriteFile(const QString &FileName, const QByteArray &Data) {
  QFile File(FileName);
  return File.open(QIODevice::WriteOnly) && File.write(Data) == Data.size();
}

QByteArray ReadFile(const QString &FileName) {
  QFile File(FileName);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

bool WaitPastLastChange(const QString &FileName) {
  struct stat Info {};
  if (::stat(QFile::encodeName(FileName).constData(), &Info) != 0) {
    return false;
  }
  const auto Ns = [](const timespec &T) { return T.tv_sec * 1'000'000'000LL + T.tv_nsec; };
  const QDeadlineTimer Deadline(10000);
  timespec Now{};
  while (clock_gettime(CLOCK_REALTIME_COARSE, &Now) == 0 && Ns(Now) <= Ns(Info.st_ctim)) {
    if (Deadline.hasExpired()) {
      return false;
    }
    QThread::msleep(1);
  }
  return true;
}

bool RewriteKeepingSizeAndTimes(const QString &FileName, qsizetype At) {
  const QByteArray Native = QFile::encodeName(FileName);
  struct stat Before {};
  if (::stat(Native.constData(), &Before) != 0) {
    return false;
  }
  QFile File(FileName);
  if (!File.open(QIODevice::ReadWrite)) {
    return false;
  }
  QByteArray Data = File.readAll();
  if (At < 0 || At >= Data.size()) {
    return false;
  }
  Data[At] = static_cast<char>(Data[At] ^ 0x55);
  if (!File.seek(0) || File.write(Data) != Data.size()) {
    return false;
  }
  File.close();
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  return ::utimensat(AT_FDCWD, Native.constData(), Times, 0) == 0;
}

QByteArray WithOrientation(const QByteArray &Jpeg, int Orientation) {
  // Big-endian TIFF: header, one IFD entry (tag 0x0112, SHORT, count 1), no next IFD.
  const char Body[] = {
      'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
      8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, static_cast<char>(Orientation),
      0,   0,   0,   0,    0,    0};
  QByteArray Segment("\xFF\xE1", 2);
  const int Length = static_cast<int>(sizeof Body) + 2;
  Segment.append(static_cast<char>(Length >> 8));
  Segment.append(static_cast<char>(Length & 0xFF));
  Segment.append(Body, sizeof Body);
  return Jpeg.left(2) + Segment + Jpeg.mid(2);
}

} // namespace quadrel::test
