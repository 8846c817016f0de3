// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelGDI.h"

#include "kelAreaResample.h"
#include "kelBandWorkers.h"
#include "kelCmyk.h"
#include "kelPaintPicture.h"
#include "kelThreadBudget.h"
#include "keljpeg.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace quadrel {

namespace {

// The route through QPainter holds the whole decoded picture; larger ones are not drawn.
constexpr std::int64_t MaxPicturePixels = 64LL * 1024 * 1024;

// From a megapixel on, averaging on helper threads beats its hand-over; three keep up with the
// decode of the largest photos at any zoom, when the budget has them free.
constexpr std::int64_t HelpedPixels = 1 << 20;
constexpr int MostHelpers = 3;
constexpr std::int64_t MostRowsPerOutput = 64;

// How libjpeg writes pixels straight into a QImage row: its colour space and byte offsets.
struct TPixelLayout {
  J_COLOR_SPACE Space;
  int Size;
  int Red;
  int Green;
  int Blue;
  int Alpha; // -1 without a fourth byte
};

std::optional<TPixelLayout> LayoutOf(QImage::Format Format) {
  constexpr bool LittleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  switch (Format) {
  case QImage::Format_RGB32:
  case QImage::Format_ARGB32:
  case QImage::Format_ARGB32_Premultiplied:
    // 0xAARRGGBB words; libjpeg fills the fourth byte with 0xFF, opaque in all three.
    return LittleEndian ? TPixelLayout{JCS_EXT_BGRX, 4, 2, 1, 0, 3}
                        : TPixelLayout{JCS_EXT_XRGB, 4, 1, 2, 3, 0};
  case QImage::Format_RGBX8888:
  case QImage::Format_RGBA8888:
  case QImage::Format_RGBA8888_Premultiplied:
    return TPixelLayout{JCS_EXT_RGBX, 4, 0, 1, 2, 3};
  case QImage::Format_RGB888:
    return TPixelLayout{JCS_EXT_RGB, 3, 0, 1, 2, -1};
  case QImage::Format_BGR888:
    return TPixelLayout{JCS_EXT_BGR, 3, 2, 1, 0, -1};
  default:
    return std::nullopt;
  }
}

// Where the picture goes in Target: may reach outside it, then only the inside is drawn.
struct TDestRect {
  std::int64_t X;
  std::int64_t Y;
  std::int64_t Width;
  std::int64_t Height;
};

// libjpeg's output side for Side pixels decoded at Eighths / 8.
std::int64_t ScaledSide(int Side, int Eighths) {
  return (std::int64_t{Side} * Eighths + 7) / 8;
}

// The scanline route's scale: the smallest fast one that is still at least the destination size.
int RectEighths(int Width, int Height, std::int64_t DestWidth, std::int64_t DestHeight) {
  for (const int Scale : JpegFastScales) {
    if (ScaledSide(Width, Scale) >= DestWidth && ScaledSide(Height, Scale) >= DestHeight) {
      return Scale;
    }
  }
  return 8;
}

// The whole picture's scale for the painted route: at least NeedWidth x NeedHeight, or the photo.
int PictureEighths(int Width, int Height, double NeedWidth, double NeedHeight) {
  for (const int Scale : JpegFastScales) {
    if (static_cast<double>(ScaledSide(Width, Scale)) >= std::min(NeedWidth, double(Width)) &&
        static_cast<double>(ScaledSide(Height, Scale)) >= std::min(NeedHeight, double(Height))) {
      return Scale;
    }
  }
  return 8;
}

// The part of Dest inside Target, in destination pixels; Bits is left for the writer to set.
TRowTarget RowTargetOf(const QImage &Target, const TDestRect &Dest) {
  return {nullptr,
          Target.bytesPerLine(),
          Dest.X,
          Dest.Y,
          Dest.Width,
          Dest.Height,
          std::clamp<std::int64_t>(-Dest.X, 0, Dest.Width),
          std::clamp<std::int64_t>(Target.width() - Dest.X, 0, Dest.Width),
          std::clamp<std::int64_t>(-Dest.Y, 0, Dest.Height),
          std::clamp<std::int64_t>(Target.height() - Dest.Y, 0, Dest.Height)};
}

// Takes libjpeg's scanlines one at a time and area-averages them onto the destination, so
// memory follows the destination and a few rows, never the photo.
class TRectWriter {
public:
  TRectWriter(QImage &Target, const TDestRect &Dest, const TPixelLayout &Layout)
      : FTarget(Target), FDest(Dest), FLayout(Layout), FArea(RowTargetOf(Target, Dest)) {}

  bool NothingVisible() const {
    return FArea.ColFrom >= FArea.ColTo || FArea.RowFrom >= FArea.RowTo;
  }

  // How far the rows inside Target got, for the caller to tell a whole draw from a damaged one.
  // Waits for the helper threads first.
  TDrawOutcome Outcome() {
    const std::int64_t Reached = FIdentity    ? FIdentityRows
                                 : FWorkers   ? FWorkers->Finish()
                                 : FResampler ? FResampler->NextRow()
                                              : 0;
    if (Reached >= FArea.RowTo) {
      return TDrawOutcome::Complete;
    }
    return Reached > FArea.RowFrom ? TDrawOutcome::Partial : TDrawOutcome::Nothing;
  }

  bool Configure(j_decompress_ptr Cinfo) noexcept {
    if (Cinfo->image_width < FDest.Width || Cinfo->image_height < FDest.Height) {
      return false;
    }
    FCmyk = Cinfo->jpeg_color_space == JCS_CMYK || Cinfo->jpeg_color_space == JCS_YCCK;
    // Adobe's applications write CMYK inverted and mark it with their APP14 segment.
    FInverted = Cinfo->saw_Adobe_marker;
    Cinfo->out_color_space = FCmyk ? JCS_CMYK : FLayout.Space;
    Cinfo->scale_denom = 8;
    Cinfo->scale_num = static_cast<unsigned>(RectEighths(static_cast<int>(Cinfo->image_width),
                                                         static_cast<int>(Cinfo->image_height),
                                                         FDest.Width, FDest.Height));
    return true;
  }

  bool Start(j_decompress_ptr Cinfo) noexcept {
    FInWidth = static_cast<int>(Cinfo->output_width);
    FIdentity = FInWidth == FDest.Width && Cinfo->output_height == FDest.Height;
    FBits = FTarget.bits();
    if (FBits == nullptr) {
      return false;
    }
    try {
      FDecoded.resize(static_cast<std::size_t>(FInWidth) *
                      static_cast<std::size_t>(Cinfo->output_components));
      if (FCmyk) {
        FPixels.resize(static_cast<std::size_t>(FInWidth) * static_cast<std::size_t>(FLayout.Size));
      }
      if (!FIdentity) {
        TRowTarget Rows = FArea;
        Rows.Bits = FBits;
        FPlan.emplace(FInWidth, static_cast<int>(Cinfo->output_height), Rows, Bytes());
        StartResampling();
      }
    } catch (const std::bad_alloc &) {
      return false;
    }
    FDirect = FIdentity && !FCmyk && FArea.ColFrom == 0 && FArea.ColTo == FDest.Width;
    return true;
  }

  JSAMPROW Row(JDIMENSION Y) noexcept {
    const std::int64_t TargetRow = FDest.Y + Y;
    if (FDirect && TargetRow >= 0 && TargetRow < FTarget.height()) {
      return FBits + TargetRow * FTarget.bytesPerLine() + FDest.X * FLayout.Size;
    }
    if (FWorkers && !FCmyk) {
      return FWorkers->Slot(static_cast<int>(Y));
    }
    return FDecoded.data();
  }

  // False once every destination row inside Target is drawn.
  bool RowDone(JDIMENSION Y, JSAMPROW Row) noexcept {
    const JSAMPLE *Pixels = Row;
    if (FCmyk) {
      JSAMPLE *const Rgb = FWorkers ? FWorkers->Slot(static_cast<int>(Y)) : FPixels.data();
      CmykToRgb(FDecoded.data(), FInWidth, FInverted, Bytes(), Rgb);
      Pixels = Rgb;
    }
    if (FIdentity) {
      if (Row == FDecoded.data() || FCmyk) {
        CopyRow(Y, Pixels);
      }
      FIdentityRows = Y + 1;
      return Y + 1 < FArea.RowTo;
    }
    if (FWorkers) {
      return FWorkers->Filled(static_cast<int>(Y));
    }
    return FResampler->AddRow(static_cast<int>(Y), Pixels);
  }

private:
  TPixelBytes Bytes() const {
    return {FLayout.Size, FLayout.Red, FLayout.Green, FLayout.Blue, FLayout.Alpha};
  }

  // Large pictures are averaged on helper threads while this one decodes; without threads the
  // same pixels come from this thread alone.
  void StartResampling() {
    const int InHeight = FPlan->InHeight();
    const int Helpers = std::min(MostHelpers, TThreadBudget::Shared().Threads());
    // A band holds the input rows of its output rows, so a picture squeezed far more in height
    // than a zoom does would need huge bands.
    if (std::int64_t{FInWidth} * InHeight >= HelpedPixels && Helpers > 0 &&
        InHeight <= MostRowsPerOutput * FDest.Height) {
      FWorkers.emplace(*FPlan, Helpers);
      return;
    }
    FResampler.emplace(*FPlan);
    FResampler->Begin(FArea.RowFrom, FArea.RowTo);
  }

  uchar *TargetRow(std::int64_t Row) const {
    const std::int64_t Y = FDest.Y + Row;
    if (Row < FArea.RowFrom || Row >= FArea.RowTo) {
      return nullptr;
    }
    return FBits + Y * FTarget.bytesPerLine() + FDest.X * FLayout.Size;
  }

  void CopyRow(JDIMENSION Y, const JSAMPLE *Pixels) const {
    if (uchar *Out = TargetRow(Y)) {
      std::memcpy(Out + FArea.ColFrom * FLayout.Size, Pixels + FArea.ColFrom * FLayout.Size,
                  static_cast<std::size_t>((FArea.ColTo - FArea.ColFrom) * FLayout.Size));
    }
  }

  QImage &FTarget;
  TDestRect FDest;
  TPixelLayout FLayout;
  TRowTarget FArea;
  bool FCmyk = false;
  bool FInverted = false;
  bool FIdentity = false;
  bool FDirect = false;
  int FInWidth = 0;
  uchar *FBits = nullptr;
  std::vector<JSAMPLE> FDecoded;
  std::vector<JSAMPLE> FPixels;
  std::optional<TAreaPlan> FPlan;
  std::optional<TAreaResampler> FResampler;
  std::optional<TBandWorkers> FWorkers;
  std::int64_t FIdentityRows = 0;
};

// Declined: the picture is smaller than the destination, which the scanline route does not do.
struct TDecodeResult {
  bool Declined;
  TDrawOutcome Outcome;
};

// A truncated or damaged file stops the decode where its data runs out or fails: the destination
// rows finished by then are drawn and the rest of Target keeps its pixels (a progressive file
// decodes all its scans first, so there it is nothing).
TDecodeResult RunDecode(int Fd, TRectWriter *Writer, const std::atomic<bool> *Stop) {
  TJpegPhotoReader Reader;
  JpegPhotoReaderInit(Reader);
  j_decompress_ptr Cinfo = &Reader.Cinfo;
  if (setjmp(Reader.Error.Jump)) {
    jpeg_destroy_decompress(Cinfo);
    return {false, Writer->Outcome()};
  }
  JpegPhotoReaderOpen(Reader, Fd);
  jpeg_read_header(Cinfo, TRUE);
  if (std::int64_t{Cinfo->image_width} * Cinfo->image_height > JpegMaxPhotoPixels) {
    jpeg_destroy_decompress(Cinfo);
    return {false, TDrawOutcome::Nothing};
  }
  Reader.Source.Budget =
      JpegNoBudget; // the header had its bound; the scan may be as long as the file
  if (!Writer->Configure(Cinfo)) {
    jpeg_destroy_decompress(Cinfo);
    return {true, TDrawOutcome::Nothing};
  }
  jpeg_start_decompress(Cinfo);
  bool More = Writer->Start(Cinfo);
  while (More && Cinfo->output_scanline < Cinfo->output_height &&
         !(Stop != nullptr && Stop->load(std::memory_order_relaxed))) {
    const JDIMENSION Y = Cinfo->output_scanline;
    JSAMPROW Row = Writer->Row(Y);
    jpeg_read_scanlines(Cinfo, &Row, 1);
    More = Writer->RowDone(Y, Row);
  }
  jpeg_destroy_decompress(Cinfo);
  return {false, Writer->Outcome()};
}

TDecodeResult DecodeOnto(int Fd, QImage &Target, const TDestRect &Dest, const TPixelLayout &Layout,
                         const std::atomic<bool> *Stop) {
  TRectWriter Writer(Target, Dest, Layout);
  if (Writer.NothingVisible()) {
    return {false, TDrawOutcome::Complete};
  }
  return RunDecode(Fd, &Writer, Stop);
}

bool StartsLikeJpeg(int Fd) {
  unsigned char Marker[2];
  return pread(Fd, Marker, sizeof Marker, 0) == 2 && Marker[0] == 0xFF && Marker[1] == 0xD8;
}

struct TPicture {
  QImage Image;
  TDrawOutcome Outcome = TDrawOutcome::Nothing;
};

// The whole JPEG picture at the smallest fast scale of at least NeedWidth x NeedHeight. Rows a
// damaged file does not reach stay transparent, so drawing leaves Target's pixels there.
TPicture DecodeJpegPicture(int Fd, double NeedWidth, double NeedHeight,
                           const std::atomic<bool> *Stop) {
  int Width = 0;
  int Height = 0;
  int Code = 0;
  if (lseek(Fd, 0, SEEK_SET) != 0 || !JpegReadSize(Fd, &Width, &Height, &Code) || Width == 0 ||
      Height == 0 || std::int64_t{Width} * Height > JpegMaxPhotoPixels) {
    return {};
  }
  const int Eighths = PictureEighths(Width, Height, NeedWidth, NeedHeight);
  const std::int64_t OutWidth = ScaledSide(Width, Eighths);
  const std::int64_t OutHeight = ScaledSide(Height, Eighths);
  if (OutWidth * OutHeight > MaxPicturePixels) {
    return {};
  }
  QImage Picture(static_cast<int>(OutWidth), static_cast<int>(OutHeight),
                 QImage::Format_ARGB32_Premultiplied);
  if (Picture.isNull() || lseek(Fd, 0, SEEK_SET) != 0) {
    return {};
  }
  Picture.fill(Qt::transparent);
  const TDecodeResult Result =
      DecodeOnto(Fd, Picture, {0, 0, OutWidth, OutHeight}, *LayoutOf(Picture.format()), Stop);
  if (Result.Outcome == TDrawOutcome::Nothing) {
    return {};
  }
  return {Picture, Result.Outcome};
}

// Through the descriptor already checked to be a regular file, so that the name cannot be
// swapped for a FIFO in between.
TPicture ReadWithQt(int Fd) {
  QFile File;
  if (lseek(Fd, 0, SEEK_SET) != 0 ||
      !File.open(Fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    return {};
  }
  QImageReader Reader(&File);
  Reader.setAutoTransform(false);
  QImage Image = Reader.read();
  if (Image.isNull()) {
    return {};
  }
  return {Image, TDrawOutcome::Complete};
}

} // namespace

void DrawImageFile(const QString &FileName, QImage &Target, TPoint P0, TPoint P1, TPoint P2) {
  DrawImageFileChecked(FileName, Target, P0, P1, P2);
}

TDrawOutcome DrawImageFileChecked(const QString &FileName, QImage &Target, TPoint P0, TPoint P1,
                                  TPoint P2, const std::atomic<bool> *Stop) {
  const double Area =
      (double(P1.x) - P0.x) * (double(P2.y) - P0.y) - (double(P1.y) - P0.y) * (double(P2.x) - P0.x);
  if (Target.isNull() || Area == 0) {
    return TDrawOutcome::Nothing;
  }
  const std::optional<TPixelLayout> Layout = LayoutOf(Target.format());
  if (!Layout) {
    // Drawn in 32 bits and converted back, so the colours follow Qt's conversions, not what
    // QPainter makes of palette, grey or one-bit targets.
    QImage Canvas = Target.convertToFormat(
        Target.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const TDrawOutcome Outcome = DrawImageFileChecked(FileName, Canvas, P0, P1, P2, Stop);
    Target = Target.colorCount() > 0 ? Canvas.convertToFormat(Target.format(), Target.colorTable())
                                     : Canvas.convertToFormat(Target.format());
    return Outcome;
  }
  try {
    const TFileHandle File(OpenRegularFile(FileName));
    if (!File.IsOpen()) {
      return TDrawOutcome::Nothing;
    }
    const bool Jpeg = StartsLikeJpeg(File.Fd());
    const TDestRect Dest{P0.x, P0.y, std::int64_t{P1.x} - P0.x, std::int64_t{P2.y} - P0.y};
    if (Jpeg && P1.y == P0.y && P2.x == P0.x && Dest.Width > 0 && Dest.Height > 0) {
      const TDecodeResult Result = DecodeOnto(File.Fd(), Target, Dest, *Layout, Stop);
      if (!Result.Declined) {
        return Result.Outcome;
      }
    }
    const TPicture Picture =
        Jpeg ? DecodeJpegPicture(File.Fd(), std::hypot(double(P1.x) - P0.x, double(P1.y) - P0.y),
                                 std::hypot(double(P2.x) - P0.x, double(P2.y) - P0.y), Stop)
             : ReadWithQt(File.Fd());
    if (Picture.Image.isNull()) {
      return TDrawOutcome::Nothing;
    }
    WithoutQtFanOut([&] { PaintPicture(Target, Picture.Image, P0, P1, P2); });
    return Picture.Outcome;
  } catch (...) {
    // Not even running out of memory escapes; whatever was drawn is not to be trusted.
    return TDrawOutcome::Nothing;
  }
}

namespace {

// The decoded photo's pixels area-averaged onto Dest, the scanline route's plan fed from memory.
TDrawOutcome DrawDecodedRect(const QImage &Picture, QImage &Target, const TDestRect &Dest,
                             const TPixelBytes &Bytes) {
  TRowTarget Area = RowTargetOf(Target, Dest);
  if (Area.ColFrom >= Area.ColTo || Area.RowFrom >= Area.RowTo) {
    return TDrawOutcome::Complete;
  }
  Area.Bits = Target.bits();
  if (Area.Bits == nullptr) {
    return TDrawOutcome::Nothing;
  }
  if (Picture.width() == Dest.Width && Picture.height() == Dest.Height) {
    for (std::int64_t Row = Area.RowFrom; Row < Area.RowTo; ++Row) {
      std::memcpy(Area.Bits + (Dest.Y + Row) * Area.BytesPerLine + (Dest.X + Area.ColFrom) * 4,
                  Picture.constScanLine(static_cast<int>(Row)) + Area.ColFrom * 4,
                  static_cast<std::size_t>((Area.ColTo - Area.ColFrom) * 4));
    }
    return TDrawOutcome::Complete;
  }
  const TAreaPlan Plan(Picture.width(), Picture.height(), Area, Bytes);
  TAreaResampler Resampler(Plan);
  Resampler.Begin(Area.RowFrom, Area.RowTo);
  for (int J = 0; J < Picture.height() && Resampler.AddRow(J, Picture.constScanLine(J)); ++J) {
  }
  return TDrawOutcome::Complete;
}

} // namespace

std::optional<TDrawOutcome> DrawDecodedPhoto(const TDecodedPhoto &Photo, QImage &Target, TPoint P0,
                                             TPoint P1, TPoint P2) {
  const double Area =
      (double(P1.x) - P0.x) * (double(P2.y) - P0.y) - (double(P1.y) - P0.y) * (double(P2.x) - P0.x);
  if (Photo.Picture.isNull()) {
    return std::nullopt;
  }
  if (Target.isNull() || Area == 0) {
    return TDrawOutcome::Nothing;
  }
  const std::optional<TPixelLayout> Layout = LayoutOf(Target.format());
  if (!Layout || Layout->Space != LayoutOf(Photo.Picture.format())->Space) {
    return std::nullopt;
  }
  const int Width = Photo.PhotoWidth;
  const int Height = Photo.PhotoHeight;
  try {
    const TDestRect Dest{P0.x, P0.y, std::int64_t{P1.x} - P0.x, std::int64_t{P2.y} - P0.y};
    if (P1.y == P0.y && P2.x == P0.x && Dest.Width > 0 && Dest.Height > 0 && Width >= Dest.Width &&
        Height >= Dest.Height) {
      if (RectEighths(Width, Height, Dest.Width, Dest.Height) != Photo.Eighths) {
        return std::nullopt;
      }
      return DrawDecodedRect(
          Photo.Picture, Target, Dest,
          {Layout->Size, Layout->Red, Layout->Green, Layout->Blue, Layout->Alpha});
    }
    if (PictureEighths(Width, Height, std::hypot(double(P1.x) - P0.x, double(P1.y) - P0.y),
                       std::hypot(double(P2.x) - P0.x, double(P2.y) - P0.y)) != Photo.Eighths) {
      return std::nullopt;
    }
    if (std::int64_t{Photo.Picture.width()} * Photo.Picture.height() > MaxPicturePixels) {
      return TDrawOutcome::Nothing;
    }
    WithoutQtFanOut([&] { PaintPicture(Target, Photo.Picture, P0, P1, P2); });
    return TDrawOutcome::Complete;
  } catch (...) {
    return TDrawOutcome::Nothing;
  }
}

} // namespace quadrel
