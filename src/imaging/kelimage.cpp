// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelimage.h"

#include "kelerror.h"
#include "keljpeg.h"

#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace quadrel {

namespace {

// Encoded bytes in a malloc'd buffer: realloc cannot throw inside libjpeg's callbacks.
struct TEncodedBuffer {
  jpeg_destination_mgr Pub;
  JOCTET *Bytes = nullptr;
  std::size_t Capacity = 0;
  std::size_t Size = 0;

  TEncodedBuffer() = default;
  TEncodedBuffer(const TEncodedBuffer &) = delete;
  TEncodedBuffer &operator=(const TEncodedBuffer &) = delete;
  ~TEncodedBuffer() { std::free(Bytes); }
};

TEncodedBuffer *BufferOf(j_compress_ptr Cinfo) {
  return reinterpret_cast<TEncodedBuffer *>(Cinfo->dest);
}

void Grow(j_compress_ptr Cinfo) {
  TEncodedBuffer *Out = BufferOf(Cinfo);
  const std::size_t Capacity = Out->Capacity == 0 ? 65536 : Out->Capacity * 2;
  auto *Bytes = static_cast<JOCTET *>(std::realloc(Out->Bytes, Capacity));
  if (Bytes == nullptr) {
    ERREXIT1(Cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  Out->Bytes = Bytes;
  Out->Capacity = Capacity;
  Out->Pub.next_output_byte = Bytes + Out->Size;
  Out->Pub.free_in_buffer = Capacity - Out->Size;
}

void InitDestination(j_compress_ptr Cinfo) {
  BufferOf(Cinfo)->Size = 0;
  Grow(Cinfo);
}

boolean EmptyOutputBuffer(j_compress_ptr Cinfo) {
  // libjpeg calls this only with the whole buffer full.
  TEncodedBuffer *Out = BufferOf(Cinfo);
  Out->Size = Out->Capacity;
  Grow(Cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr Cinfo) {
  TEncodedBuffer *Out = BufferOf(Cinfo);
  Out->Size = Out->Capacity - Out->Pub.free_in_buffer;
}

struct TEncodeJob {
  const uchar *Rows; // top row first
  J_COLOR_SPACE Space;
  int Components;
  qsizetype BytesPerLine;
  int Width;
  int Height;
  int Quality;
  bool Grayscale;
  bool Progressive;
  int Dpi;
  TEncodedBuffer *Out;
  int Code;
};

bool Encode(TEncodeJob *Job) {
  TJpegError Error;
  jpeg_compress_struct Cinfo = {};
  Cinfo.err = JpegErrorInit(Error);
  if (setjmp(Error.Jump)) {
    Job->Code = Error.Pub.msg_code;
    jpeg_destroy_compress(&Cinfo);
    return false;
  }
  jpeg_create_compress(&Cinfo);
  Job->Out->Pub.init_destination = InitDestination;
  Job->Out->Pub.empty_output_buffer = EmptyOutputBuffer;
  Job->Out->Pub.term_destination = TermDestination;
  Cinfo.dest = &Job->Out->Pub;
  Cinfo.image_width = static_cast<JDIMENSION>(Job->Width);
  Cinfo.image_height = static_cast<JDIMENSION>(Job->Height);
  Cinfo.input_components = Job->Components;
  Cinfo.in_color_space = Job->Space;
  jpeg_set_defaults(&Cinfo);
  Cinfo.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&Cinfo, Job->Quality, TRUE);
  if (Job->Grayscale) {
    jpeg_set_colorspace(&Cinfo, JCS_GRAYSCALE);
  }
  if (Job->Progressive) {
    jpeg_simple_progression(&Cinfo);
  }
  if (Job->Dpi > 0) {
    Cinfo.density_unit = 1;
    Cinfo.X_density = static_cast<UINT16>(Job->Dpi);
    Cinfo.Y_density = static_cast<UINT16>(Job->Dpi);
  }
  jpeg_start_compress(&Cinfo, TRUE);
  while (Cinfo.next_scanline < Cinfo.image_height) {
    auto Row = const_cast<JSAMPROW>(Job->Rows + Job->BytesPerLine * Cinfo.next_scanline);
    jpeg_write_scanlines(&Cinfo, &Row, 1);
  }
  jpeg_finish_compress(&Cinfo);
  jpeg_destroy_compress(&Cinfo);
  return true;
}

} // namespace

TJPEGImage::TJPEGImage() = default;

void TJPEGImage::Assign(const QImage &Bitmap) {
  FBitmap = Bitmap;
  FData.clear();
  FWidth = Bitmap.width();
  FHeight = Bitmap.height();
}

void TJPEGImage::SetDensity(int Dpi) {
  FDpi = std::clamp(Dpi, 0, 65535);
  FData.clear();
}

void TJPEGImage::SetCompressionQuality(int Quality) {
  FQuality = std::clamp(Quality, 1, 100);
}

const QByteArray &TJPEGImage::Encoded() {
  if (FData.isEmpty()) {
    if (FBitmap.isNull() || FBitmap.width() == 0 || FBitmap.height() == 0) {
      throw EKelError(QStringLiteral("没有可保存的图像"));
    }
    // libjpeg-turbo reads 0xffRRGGBB words as they are, with the same colour conversion as
    // for packed RGB; other formats are converted. Qt would convert on its own threads.
    const bool Words = FBitmap.format() == QImage::Format_RGB32;
    const QImage Rgb = Words ? FBitmap : FBitmap.convertToFormat(QImage::Format_RGB888);
    if (Rgb.isNull()) {
      throw JpegError(JERR_OUT_OF_MEMORY);
    }
    constexpr J_COLOR_SPACE WordSpace =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    TEncodedBuffer Out;
    TEncodeJob Job{Rgb.constBits(),
                   Words ? WordSpace : JCS_RGB,
                   Words ? 4 : 3,
                   Rgb.bytesPerLine(),
                   Rgb.width(),
                   Rgb.height(),
                   FQuality,
                   FGrayscale,
                   FProgressive,
                   FDpi,
                   &Out,
                   0};
    if (!Encode(&Job)) {
      throw JpegError(Job.Code);
    }
    FData = QByteArray(reinterpret_cast<const char *>(Out.Bytes), static_cast<qsizetype>(Out.Size));
  }
  return FData;
}

TReplaceReport TJPEGImage::SaveToFile(const QString &FileName, const TTrash *KeepOriginalIn,
                                      TLinks Links) {
  return ReplaceFile(FileName, Encoded(), KeepOriginalIn, Links);
}

void TJPEGImage::LoadFromFile(const QString &FileName) {
  FBitmap = QImage();
  FData.clear();
  FWidth = 0;
  FHeight = 0;
  FOrientation = 0;
  const TFileHandle File(OpenRegularFile(FileName));
  struct stat Status;
  if (!File.IsOpen() || fstat(File.Fd(), &Status) != 0) {
    throw CannotOpenFile(FileName);
  }
  if (Status.st_size == 0) {
    return;
  }
  int Width = 0;
  int Height = 0;
  int Code = 0;
  int Orientation = 0;
  if (!JpegReadSize(File.Fd(), &Width, &Height, &Code, &Orientation)) {
    throw JpegError(Code);
  }
  FWidth = Width;
  FHeight = Height;
  FOrientation = Orientation;
}

bool BitmapToJpeg(const QImage &Bitmap, TJPEGImage &Jpeg, int Quality) {
  try {
    if (Bitmap.width() > JpegMaxSide || Bitmap.height() > JpegMaxSide) {
      Jpeg.Assign(QImage());
      return false;
    }
    Jpeg.Assign(Bitmap);
    Jpeg.SetCompressionQuality(Quality);
    return true;
  } catch (...) {
    Jpeg.Assign(QImage());
    return false;
  }
}

EKelError TooLargeForJpeg() {
  return JpegError(JERR_IMAGE_TOO_BIG);
}

bool BmpFileToJpeg(const QString &BmpFileName, const QString &JpegFileName) {
  try {
    TJPEGImage Jpeg;
    QImageReader Reader(BmpFileName, "bmp");
    Reader.setAutoTransform(false);
    const QImage Bitmap = Reader.read();
    if (Bitmap.isNull()) {
      return false;
    }
    Jpeg.Assign(Bitmap);
    Jpeg.SaveToFile(JpegFileName);
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace quadrel
