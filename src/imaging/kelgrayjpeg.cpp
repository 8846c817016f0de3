// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelgrayjpeg.h"

#include "kelOrientation.h"
#include "kelerror.h"
#include "kelexif.h"
#include "keljpeg.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

namespace quadrel {

namespace {

// Area averaging from In samples down to Out <= In: in units of 1/In of an output sample, input
// sample J covers [J * Out, (J + 1) * Out) and output sample I covers [I * In, (I + 1) * In), so
// an input sample reaches output First with Weight and, past its end, First + 1 with Rest.
struct TAreaShare {
  int First;
  float Weight;
  float Rest;
};

std::vector<TAreaShare> AreaShares(int In, int Out) {
  std::vector<TAreaShare> Shares(static_cast<std::size_t>(In));
  for (int J = 0; J < In; ++J) {
    const std::int64_t Low = std::int64_t{J} * Out;
    const std::int64_t High = Low + Out;
    const auto First = static_cast<int>(Low / In);
    const std::int64_t Split = std::min(High, std::int64_t{First + 1} * In);
    Shares[static_cast<std::size_t>(J)] = {First, static_cast<float>(Split - Low) / float(In),
                                           static_cast<float>(High - Split) / float(In)};
  }
  return Shares;
}

enum class TGrayFailure { None, Jpeg, TooLarge, OutOfMemory };

// Takes libjpeg's scanlines one at a time into Picture, averaging them down on the way, so memory
// follows the grey copy and one row.
class TGrayWriter {
public:
  TGrayWriter(int MinLongSide, int MaxLongSide, TGrayPicture &Picture)
      : FMinLongSide(MinLongSide), FMaxLongSide(MaxLongSide), FPicture(Picture) {}

  TGrayFailure Configure(j_decompress_ptr Cinfo) noexcept {
    FPicture.PhotoWidth = static_cast<int>(Cinfo->image_width);
    FPicture.PhotoHeight = static_cast<int>(Cinfo->image_height);
    if (std::int64_t{FPicture.PhotoWidth} * FPicture.PhotoHeight > JpegMaxPhotoPixels) {
      return TGrayFailure::TooLarge;
    }
    for (jpeg_saved_marker_ptr Marker = Cinfo->marker_list; Marker != nullptr;
         Marker = Marker->next) {
      if (const int Orientation = ExifOrientation(Marker->data, Marker->data_length)) {
        FPicture.Orientation = Orientation;
        break;
      }
    }
    // libjpeg turns neither CMYK nor YCCK into grey; they come as CMYK and are mixed here.
    FCmyk = Cinfo->jpeg_color_space == JCS_CMYK || Cinfo->jpeg_color_space == JCS_YCCK;
    // Adobe's applications write CMYK inverted and mark it with their APP14 segment.
    FInverted = Cinfo->saw_Adobe_marker;
    Cinfo->out_color_space = FCmyk ? JCS_CMYK : JCS_GRAYSCALE;
    Cinfo->scale_denom = 8;
    for (const int Scale : JpegFastScales) {
      Cinfo->scale_num = static_cast<unsigned>(Scale);
      jpeg_calc_output_dimensions(Cinfo);
      if (std::max(Cinfo->output_width, Cinfo->output_height) >=
          static_cast<JDIMENSION>(FMinLongSide)) {
        break;
      }
    }
    FInWidth = static_cast<int>(Cinfo->output_width);
    FInHeight = static_cast<int>(Cinfo->output_height);
    const int LongSide = std::max(FInWidth, FInHeight);
    const double Shrink = LongSide > FMaxLongSide ? double(FMaxLongSide) / LongSide : 1.0;
    FPicture.Width = std::max(1, static_cast<int>(FInWidth * Shrink + 0.5));
    FPicture.Height = std::max(1, static_cast<int>(FInHeight * Shrink + 0.5));
    // A DCT-scaled sample covers exactly 8 / M photo pixels.
    const double Dct = 8.0 / Cinfo->scale_num;
    FPicture.ToPhotoX = Dct * FInWidth / FPicture.Width;
    FPicture.ToPhotoY = Dct * FInHeight / FPicture.Height;
    return TGrayFailure::None;
  }

  bool Start(j_decompress_ptr Cinfo) noexcept {
    try {
      FPicture.Pixels.assign(
          static_cast<std::size_t>(FPicture.Width) * static_cast<std::size_t>(FPicture.Height), 0);
      FDecoded.resize(static_cast<std::size_t>(FInWidth) *
                      static_cast<std::size_t>(Cinfo->output_components));
      FGray.resize(static_cast<std::size_t>(FInWidth));
      FColumns = AreaShares(FInWidth, FPicture.Width);
      FRows = AreaShares(FInHeight, FPicture.Height);
      // One more than the width, so the share past the last output sample has a place to go.
      FSpread.assign(static_cast<std::size_t>(FPicture.Width) + 1, 0.0F);
      FSums[0].assign(FSpread.size(), 0.0F);
      FSums[1].assign(FSpread.size(), 0.0F);
    } catch (const std::bad_alloc &) {
      return false;
    }
    return true;
  }

  JSAMPROW Row() noexcept { return FDecoded.data(); }

  void RowDone(int J) noexcept {
    const unsigned char *Gray = FDecoded.data();
    if (FCmyk) {
      ToGray();
      Gray = FGray.data();
    }
    std::fill(FSpread.begin(), FSpread.end(), 0.0F);
    for (std::size_t X = 0; X < FColumns.size(); ++X) {
      const TAreaShare &Share = FColumns[X];
      const auto First = static_cast<std::size_t>(Share.First);
      FSpread[First] += Share.Weight * Gray[X];
      FSpread[First + 1] += Share.Rest * Gray[X];
    }
    const TAreaShare &Share = FRows[static_cast<std::size_t>(J)];
    std::vector<float> &Current = FSums[static_cast<std::size_t>(Share.First) & 1];
    std::vector<float> &Next = FSums[static_cast<std::size_t>(Share.First + 1) & 1];
    for (std::size_t X = 0; X < FSpread.size(); ++X) {
      Current[X] += Share.Weight * FSpread[X];
      Next[X] += Share.Rest * FSpread[X];
    }
    // The last input row that reaches an output row is the one that spills over, or the last.
    const bool Last = Share.Rest > 0.0F || J + 1 == FInHeight ||
                      FRows[static_cast<std::size_t>(J) + 1].First != Share.First;
    if (Last) {
      unsigned char *Out =
          FPicture.Pixels.data() + static_cast<std::size_t>(Share.First) * FPicture.Width;
      for (int X = 0; X < FPicture.Width; ++X) {
        Out[X] = static_cast<unsigned char>(
            std::min(Current[static_cast<std::size_t>(X)] + 0.5F, 255.0F));
      }
      std::fill(Current.begin(), Current.end(), 0.0F);
    }
  }

private:
  void ToGray() noexcept {
    const unsigned char *Cmyk = FDecoded.data();
    for (std::size_t X = 0; X < FGray.size(); ++X, Cmyk += 4) {
      int Ink[4] = {Cmyk[0], Cmyk[1], Cmyk[2], Cmyk[3]};
      if (!FInverted) {
        for (int &Value : Ink) {
          Value = 255 - Value;
        }
      }
      // Rec. 601 luma of the RGB the inks make, in integers: 0.299, 0.587, 0.114 of 1024.
      const int Luma = (306 * Ink[0] + 601 * Ink[1] + 117 * Ink[2]) * Ink[3];
      FGray[X] = static_cast<unsigned char>((Luma + 255 * 512) / (255 * 1024));
    }
  }

  int FMinLongSide;
  int FMaxLongSide;
  TGrayPicture &FPicture;
  bool FCmyk = false;
  bool FInverted = false;
  int FInWidth = 0;
  int FInHeight = 0;
  std::vector<unsigned char> FDecoded;
  std::vector<unsigned char> FGray;
  std::vector<TAreaShare> FColumns;
  std::vector<TAreaShare> FRows;
  std::vector<float> FSpread;
  std::vector<float> FSums[2];
};

struct TGrayOutcome {
  TGrayFailure Failure;
  int Code; // libjpeg's message code when Failure is Jpeg
};

// Any damage, a truncated scan included, fails the whole read: a face found on half a photo
// would be placed as if it were the photo.
TGrayOutcome RunGrayDecode(int Fd, TGrayWriter *Writer) {
  TJpegPhotoReader Reader;
  JpegPhotoReaderInit(Reader);
  j_decompress_ptr Cinfo = &Reader.Cinfo;
  if (setjmp(Reader.Error.Jump)) {
    const int Code = Reader.Error.Pub.msg_code;
    jpeg_destroy_decompress(Cinfo);
    return {TGrayFailure::Jpeg, Code};
  }
  JpegPhotoReaderOpen(Reader, Fd);
  // APP1 segments are at most 64 KB each, which bounds what libjpeg keeps of them.
  jpeg_save_markers(Cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(Cinfo, TRUE);
  const TGrayFailure Failure = Writer->Configure(Cinfo);
  if (Failure != TGrayFailure::None) {
    jpeg_destroy_decompress(Cinfo);
    return {Failure, 0};
  }
  Reader.Source.Budget =
      JpegNoBudget; // the header had its bound; the scan may be as long as the file
  jpeg_start_decompress(Cinfo);
  if (!Writer->Start(Cinfo)) {
    jpeg_destroy_decompress(Cinfo);
    return {TGrayFailure::OutOfMemory, 0};
  }
  while (Cinfo->output_scanline < Cinfo->output_height) {
    const auto Y = static_cast<int>(Cinfo->output_scanline);
    JSAMPROW Row = Writer->Row();
    jpeg_read_scanlines(Cinfo, &Row, 1);
    Writer->RowDone(Y);
  }
  // Every row is in: what follows the scan does not change the picture.
  jpeg_destroy_decompress(Cinfo);
  return {TGrayFailure::None, 0};
}

} // namespace

bool ReadGrayJpeg(const QString &FileName, int MinLongSide, int MaxLongSide, TGrayPicture &Picture,
                  QString &Error) {
  Picture = TGrayPicture();
  try {
    const TFileHandle File(OpenRegularFile(FileName));
    if (!File.IsOpen()) {
      Error = CannotOpenFile(FileName).Message();
      return false;
    }
    TGrayWriter Writer(MinLongSide, std::max(MinLongSide, MaxLongSide), Picture);
    const TGrayOutcome Outcome = RunGrayDecode(File.Fd(), &Writer);
    switch (Outcome.Failure) {
    case TGrayFailure::None:
      return true;
    case TGrayFailure::Jpeg:
      Error = JpegError(Outcome.Code).Message();
      break;
    case TGrayFailure::TooLarge:
      Error = QStringLiteral("照片太大（%1 × %2 像素）")
                  .arg(Picture.PhotoWidth)
                  .arg(Picture.PhotoHeight);
      break;
    case TGrayFailure::OutOfMemory:
      Error = QStringLiteral("内存不足，不能读取照片");
      break;
    }
  } catch (const std::bad_alloc &) {
    Error = QStringLiteral("内存不足，不能读取照片");
  }
  Picture = TGrayPicture();
  return false;
}

void TurnUpright(TGrayPicture &Picture) {
  const int Orientation = Picture.Orientation;
  if (Orientation < 2 || Orientation > 8) {
    return;
  }
  const bool Swap = SwapsSides(Orientation);
  const int W = Swap ? Picture.Height : Picture.Width;
  const int H = Swap ? Picture.Width : Picture.Height;
  // The corners say where the stored picture's corners land; every pixel follows them.
  const TCorners C = OrientedCorners(Orientation, W - 1, H - 1);
  const int Ux = Picture.Width > 1 ? (C.P1.x - C.P0.x) / (Picture.Width - 1) : 0;
  const int Uy = Picture.Width > 1 ? (C.P1.y - C.P0.y) / (Picture.Width - 1) : 0;
  const int Vx = Picture.Height > 1 ? (C.P2.x - C.P0.x) / (Picture.Height - 1) : 0;
  const int Vy = Picture.Height > 1 ? (C.P2.y - C.P0.y) / (Picture.Height - 1) : 0;
  std::vector<unsigned char> Turned(Picture.Pixels.size());
  for (int Y = 0; Y < Picture.Height; ++Y) {
    for (int X = 0; X < Picture.Width; ++X) {
      const int Tx = C.P0.x + Ux * X + Vx * Y;
      const int Ty = C.P0.y + Uy * X + Vy * Y;
      Turned[static_cast<std::size_t>(Ty) * W + Tx] =
          Picture.Pixels[static_cast<std::size_t>(Y) * Picture.Width + X];
    }
  }
  Picture.Pixels = std::move(Turned);
  Picture.Width = W;
  Picture.Height = H;
  if (Swap) {
    std::swap(Picture.PhotoWidth, Picture.PhotoHeight);
    std::swap(Picture.ToPhotoX, Picture.ToPhotoY);
  }
  Picture.Orientation = 1;
}

} // namespace quadrel
