// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelgrayjpeg.h"

#include "kelCmyk.h"
#include "kelOrientation.h"
#include "kelerror.h"
#include "kelexif.h"
#include "keljpeg.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <optional>
// libjpeg's inverse DCT methods and colour conversion, where the luma tap sits.
#include <jpegint.h>

// libjpeg-turbo's plain C inverse DCTs at the reduced sizes, exported though its headers keep
// them private; its SIMD versions give the same samples.
extern "C" {
void jpeg_idct_1x1(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void jpeg_idct_2x2(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void jpeg_idct_4x4(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void jpeg_idct_islow(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
}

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

// libjpeg's output side for Side photo pixels at Eighths / 8.
int ScaledSide(int Side, int Eighths) {
  return static_cast<int>((std::int64_t{Side} * Eighths + 7) / 8);
}

// The grey copy of a Width x Height photo: decoded at the smallest fast scale whose long side
// reaches MinLongSide, that decode's size, and the copy's size once averaged down to MaxLongSide.
struct TGrayGeometry {
  int Eighths = 8;
  int InWidth = 0;
  int InHeight = 0;
  int Width = 0;
  int Height = 0;
};

TGrayGeometry GrayGeometry(int Width, int Height, int MinLongSide, int MaxLongSide) {
  TGrayGeometry G;
  for (const int Scale : JpegFastScales) {
    G = {Scale, ScaledSide(Width, Scale), ScaledSide(Height, Scale), 0, 0};
    if (std::max(G.InWidth, G.InHeight) >= MinLongSide) {
      break;
    }
  }
  const int LongSide = std::max(G.InWidth, G.InHeight);
  const double Shrink = LongSide > MaxLongSide ? double(MaxLongSide) / LongSide : 1.0;
  G.Width = std::max(1, static_cast<int>(G.InWidth * Shrink + 0.5));
  G.Height = std::max(1, static_cast<int>(G.InHeight * Shrink + 0.5));
  return G;
}

// The copy's size and scale, from a decode of InWidth x InHeight at G's scale.
void SizeGrayCopy(const TGrayGeometry &G, int InWidth, int InHeight, TGrayPicture &Picture) {
  Picture.Width = G.Width;
  Picture.Height = G.Height;
  // A DCT-scaled sample covers exactly 8 / M photo pixels.
  const double Dct = 8.0 / G.Eighths;
  Picture.ToPhotoX = Dct * InWidth / Picture.Width;
  Picture.ToPhotoY = Dct * InHeight / Picture.Height;
}

// Takes InWidth x InHeight grey rows one at a time into Picture's Width x Height, averaging them
// down on the way, so memory follows the grey copy and one row.
class TGrayShrink {
public:
  TGrayShrink(int InWidth, int InHeight, TGrayPicture &Picture)
      : FInWidth(InWidth), FInHeight(InHeight), FPicture(Picture) {}

  void Start() { // throws std::bad_alloc
    FPicture.Pixels.assign(
        static_cast<std::size_t>(FPicture.Width) * static_cast<std::size_t>(FPicture.Height), 0);
    FColumns = AreaShares(FInWidth, FPicture.Width);
    FRows = AreaShares(FInHeight, FPicture.Height);
    // One more than the width, so the share past the last output sample has a place to go.
    FSpread.assign(static_cast<std::size_t>(FPicture.Width) + 1, 0.0F);
    FSums[0].assign(FSpread.size(), 0.0F);
    FSums[1].assign(FSpread.size(), 0.0F);
  }

  void AddRow(int J, const unsigned char *Gray) noexcept {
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
  int FInWidth;
  int FInHeight;
  TGrayPicture &FPicture;
  std::vector<TAreaShare> FColumns;
  std::vector<TAreaShare> FRows;
  std::vector<float> FSpread;
  std::vector<float> FSums[2];
};

// What both strict decodes read from the header: the size, the orientation tag and the inks.
struct THeaderFacts {
  int Width = 0;
  int Height = 0;
  int Orientation = 0;
  bool Cmyk = false;
  bool Inverted = false;
};

// Reads the facts and gives Target the photo's size and orientation; nullopt when the photo is
// too large to decode.
template <class TTarget>
std::optional<THeaderFacts> TakeFacts(j_decompress_ptr Cinfo, TTarget &Target) noexcept {
  THeaderFacts Facts;
  Facts.Width = static_cast<int>(Cinfo->image_width);
  Facts.Height = static_cast<int>(Cinfo->image_height);
  Target.PhotoWidth = Facts.Width;
  Target.PhotoHeight = Facts.Height;
  if (std::int64_t{Facts.Width} * Facts.Height > JpegMaxPhotoPixels) {
    return std::nullopt;
  }
  for (jpeg_saved_marker_ptr Marker = Cinfo->marker_list; Marker != nullptr;
       Marker = Marker->next) {
    if (const int Orientation = ExifOrientation(Marker->data, Marker->data_length)) {
      Facts.Orientation = Orientation;
      break;
    }
  }
  Target.Orientation = Facts.Orientation;
  // libjpeg turns CMYK and YCCK neither into grey nor into RGB; they come as CMYK.
  Facts.Cmyk = Cinfo->jpeg_color_space == JCS_CMYK || Cinfo->jpeg_color_space == JCS_YCCK;
  // Adobe's applications write CMYK inverted and mark it with their APP14 segment.
  Facts.Inverted = Cinfo->saw_Adobe_marker;
  return Facts;
}

// Takes libjpeg's scanlines one at a time into Picture, averaging them down on the way.
class TGrayWriter {
public:
  TGrayWriter(int MinLongSide, int MaxLongSide, TGrayPicture &Picture)
      : FMinLongSide(MinLongSide), FMaxLongSide(MaxLongSide), FPicture(Picture) {}

  int PhotoWidth() const { return FPicture.PhotoWidth; }
  int PhotoHeight() const { return FPicture.PhotoHeight; }

  TGrayFailure Configure(j_decompress_ptr Cinfo) noexcept {
    const std::optional<THeaderFacts> Facts = TakeFacts(Cinfo, FPicture);
    if (!Facts) {
      return TGrayFailure::TooLarge;
    }
    FCmyk = Facts->Cmyk;
    FInverted = Facts->Inverted;
    Cinfo->out_color_space = FCmyk ? JCS_CMYK : JCS_GRAYSCALE;
    const TGrayGeometry G = GrayGeometry(Facts->Width, Facts->Height, FMinLongSide, FMaxLongSide);
    Cinfo->scale_num = static_cast<unsigned>(G.Eighths);
    Cinfo->scale_denom = 8;
    jpeg_calc_output_dimensions(Cinfo);
    FInWidth = static_cast<int>(Cinfo->output_width);
    FInHeight = static_cast<int>(Cinfo->output_height);
    SizeGrayCopy(G, FInWidth, FInHeight, FPicture);
    return TGrayFailure::None;
  }

  bool Start(j_decompress_ptr Cinfo) noexcept {
    try {
      FDecoded.resize(static_cast<std::size_t>(FInWidth) *
                      static_cast<std::size_t>(Cinfo->output_components));
      FGray.resize(static_cast<std::size_t>(FInWidth));
      FShrink.emplace(FInWidth, FInHeight, FPicture);
      FShrink->Start();
    } catch (const std::bad_alloc &) {
      return false;
    }
    return true;
  }

  JSAMPROW Row(int) noexcept { return FDecoded.data(); }

  void RowDone(int J) noexcept {
    const unsigned char *Gray = FDecoded.data();
    if (FCmyk) {
      ToGray();
      Gray = FGray.data();
    }
    FShrink->AddRow(J, Gray);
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
  std::optional<TGrayShrink> FShrink;
};

// The grey copy of a colour decode, pixel for pixel the one ReadGrayJpeg makes, from the luma, the
// first component, on its way through libjpeg. Where the colour decodes at the copy's own scale,
// its luma rows reach the colour conversion as the grey decode gives them, and are taken there.
// At a finer scale, the tap takes the place of the luma's inverse DCT, runs it, and also runs on
// each block the DCT the grey decode would run at the copy's scale. So one read serves both.
class TLumaTap {
public:
  TLumaTap(int MinLongSide, int MaxLongSide)
      : FMinLongSide(MinLongSide), FMaxLongSide(MaxLongSide) {}
  TLumaTap(const TLumaTap &) = delete;
  TLumaTap &operator=(const TLumaTap &) = delete;

  // After jpeg_start_decompress, which chose the methods. False where the grey decode's luma is
  // not the first component's samples as they come: CMYK, RGB-coded, or chroma sampled finer.
  bool Attach(j_decompress_ptr Cinfo) noexcept {
    const jpeg_component_info &Luma = Cinfo->comp_info[0];
    if (Cinfo->idct == nullptr || Cinfo->cconvert == nullptr || Cinfo->client_data != nullptr ||
        (Cinfo->jpeg_color_space != JCS_YCbCr && Cinfo->jpeg_color_space != JCS_GRAYSCALE) ||
        Cinfo->dct_method != JDCT_ISLOW || Luma.h_samp_factor != Cinfo->max_h_samp_factor ||
        Luma.v_samp_factor != Cinfo->max_v_samp_factor) {
      return false;
    }
    FGeometry = GrayGeometry(static_cast<int>(Cinfo->image_width),
                             static_cast<int>(Cinfo->image_height), FMinLongSide, FMaxLongSide);
    // At 1/8 libjpeg keeps no AC coefficients for a finer DCT.
    if (FGeometry.Eighths != Luma.DCT_scaled_size && Luma.DCT_scaled_size == 1) {
      return false;
    }
    try {
      SizeGrayCopy(FGeometry, FGeometry.InWidth, FGeometry.InHeight, FPicture);
      FShrink.emplace(FGeometry.InWidth, FGeometry.InHeight, FPicture);
      FShrink->Start();
      if (FGeometry.Eighths == Luma.DCT_scaled_size) {
        FOwnConvert = Cinfo->cconvert->color_convert;
        Cinfo->cconvert->color_convert = &Rows;
      } else {
        TapBlocks(Cinfo, Luma);
      }
    } catch (const std::bad_alloc &) {
      return false;
    }
    Cinfo->client_data = this;
    FAttached = true;
    return true;
  }

  // Every luma row, or every luma block, came through, each where it belongs.
  bool Complete() const {
    const std::size_t Blocks =
        static_cast<std::size_t>(FBlocksWide) * static_cast<std::size_t>(FBlocksHigh);
    return FAttached && !FLost &&
           (FOwnConvert != nullptr ? FRowsTaken == FGeometry.InHeight : FBlocks == Blocks);
  }

  // The copy, of the photo Photo describes. Once, after Complete().
  TGrayPicture Copy(const TDecodedPhoto &Photo) noexcept {
    if (FOwnConvert == nullptr) {
      for (int Y = 0; Y < FGeometry.InHeight; ++Y) {
        FShrink->AddRow(Y, FPlaneRows[static_cast<std::size_t>(Y)]);
      }
    }
    FPicture.PhotoWidth = Photo.PhotoWidth;
    FPicture.PhotoHeight = Photo.PhotoHeight;
    FPicture.Orientation = Photo.Orientation;
    return std::move(FPicture);
  }

private:
  static TLumaTap *Of(j_decompress_ptr Cinfo) {
    return static_cast<TLumaTap *>(Cinfo->client_data);
  }

  static void Rows(j_decompress_ptr Cinfo, JSAMPIMAGE In, JDIMENSION InRow, JSAMPARRAY Out,
                   int Count) {
    TLumaTap *Tap = Of(Cinfo);
    for (int I = 0; I < Count; ++I) {
      if (Tap->FRowsTaken == Tap->FGeometry.InHeight) {
        Tap->FLost = true;
        break;
      }
      Tap->FShrink->AddRow(Tap->FRowsTaken++, In[0][InRow + static_cast<JDIMENSION>(I)]);
    }
    Tap->FOwnConvert(Cinfo, In, InRow, Out, Count);
  }

  // The grey decode's method; every one of these reads the table libjpeg fills for ISLOW.
  static inverse_DCT_method_ptr ScaledMethod(int Eighths) {
    switch (Eighths) {
    case 1:
      return jpeg_idct_1x1;
    case 2:
      return jpeg_idct_2x2;
    case 4:
      return jpeg_idct_4x4;
    default:
      return jpeg_idct_islow;
    }
  }

  void TapBlocks(j_decompress_ptr Cinfo, const jpeg_component_info &Luma) { // throws bad_alloc
    const int Eighths = FGeometry.Eighths;
    FScaled = ScaledMethod(Eighths);
    FSizeShift = std::countr_zero(static_cast<unsigned>(Luma.DCT_scaled_size));
    FSizeMask = static_cast<std::size_t>(Luma.DCT_scaled_size) - 1;
    FEighthsShift = std::countr_zero(static_cast<unsigned>(Eighths));
    FBlocksWide = Luma.width_in_blocks;
    FBlocksHigh = Luma.height_in_blocks;
    const std::size_t Width =
        static_cast<std::size_t>(FBlocksWide) * static_cast<std::size_t>(Eighths);
    FPlane.resize(Width * FBlocksHigh * static_cast<std::size_t>(Eighths));
    FPlaneRows.resize(static_cast<std::size_t>(FBlocksHigh) * static_cast<std::size_t>(Eighths));
    for (std::size_t Y = 0; Y < FPlaneRows.size(); ++Y) {
      FPlaneRows[Y] = FPlane.data() + Y * Width;
    }
    FOwnBlock = Cinfo->idct->inverse_DCT[0];
    Cinfo->idct->inverse_DCT[0] = &Block;
  }

  // Blocks come an iMCU row at a time, its block rows one below the other from the row's first
  // sample row on, whichever of libjpeg's coefficient controllers hands them out. Called for each
  // of a 12 MP photo's 190 000 luma blocks: shifts, not divisions.
  static void Block(j_decompress_ptr Cinfo, jpeg_component_info *Component, JCOEFPTR Coefficients,
                    JSAMPARRAY Out, JDIMENSION Column) {
    TLumaTap *Tap = Of(Cinfo);
    if (Cinfo->output_iMCU_row != Tap->FIMcuRow) {
      Tap->FIMcuRow = Cinfo->output_iMCU_row;
      Tap->FRowStart = Out;
      Tap->FRowBlock =
          std::size_t{Tap->FIMcuRow} * static_cast<std::size_t>(Component->v_samp_factor);
    }
    const auto Down = static_cast<std::size_t>(Out - Tap->FRowStart);
    const std::size_t BlockX = Column >> Tap->FSizeShift;
    const std::size_t BlockY = Tap->FRowBlock + (Down >> Tap->FSizeShift);
    if (((Down | Column) & Tap->FSizeMask) == 0 && Out >= Tap->FRowStart &&
        BlockX < Tap->FBlocksWide && BlockY < Tap->FBlocksHigh) {
      // Before libjpeg's own method, which may work in the block.
      Tap->FScaled(Cinfo, Component, Coefficients,
                   Tap->FPlaneRows.data() + (BlockY << Tap->FEighthsShift),
                   static_cast<JDIMENSION>(BlockX << Tap->FEighthsShift));
      ++Tap->FBlocks;
    } else {
      Tap->FLost = true;
    }
    Tap->FOwnBlock(Cinfo, Component, Coefficients, Out, Column);
  }

  int FMinLongSide;
  int FMaxLongSide;
  TGrayGeometry FGeometry;
  TGrayPicture FPicture;
  std::optional<TGrayShrink> FShrink;
  bool FAttached = false;
  bool FLost = false;
  // Taking rows: libjpeg's colour conversion, and the rows so far.
  decltype(jpeg_color_deconverter::color_convert) FOwnConvert = nullptr;
  int FRowsTaken = 0;
  // Taking blocks: libjpeg's inverse DCT and the grey decode's, the DCT sizes as shifts, the
  // blocks so far, where the current iMCU row starts, and the plane the blocks go into.
  inverse_DCT_method_ptr FOwnBlock = nullptr;
  inverse_DCT_method_ptr FScaled = nullptr;
  int FSizeShift = 0;
  std::size_t FSizeMask = 0;
  int FEighthsShift = 0;
  JDIMENSION FBlocksWide = 0;
  JDIMENSION FBlocksHigh = 0;
  std::size_t FBlocks = 0;
  JDIMENSION FIMcuRow = ~JDIMENSION{0};
  JSAMPARRAY FRowStart = nullptr;
  std::size_t FRowBlock = 0;
  std::vector<JSAMPLE> FPlane;
  std::vector<JSAMPROW> FPlaneRows;
};

// Takes libjpeg's scanlines straight into the rows of Photo's picture, at the scale Scale picks
// from the photo's size, in the pixels the drawing decodes into an ARGB32 picture; with a Tap,
// the luma's blocks go through it too.
class TColourWriter {
public:
  TColourWriter(const std::function<int(const TPhotoHeader &)> &Scale, TDecodedPhoto &Photo,
                TLumaTap *Tap = nullptr)
      : FScale(Scale), FPhoto(Photo), FTap(Tap) {}

  int PhotoWidth() const { return FPhoto.PhotoWidth; }
  int PhotoHeight() const { return FPhoto.PhotoHeight; }

  TGrayFailure Configure(j_decompress_ptr Cinfo) noexcept {
    const std::optional<THeaderFacts> Facts = TakeFacts(Cinfo, FPhoto);
    if (!Facts) {
      return TGrayFailure::TooLarge;
    }
    FCmyk = Facts->Cmyk;
    FInverted = Facts->Inverted;
    Cinfo->out_color_space = FCmyk ? JCS_CMYK : ArgbSpace;
    try {
      FPhoto.Eighths = FScale({QSize(Facts->Width, Facts->Height), Facts->Orientation});
    } catch (...) {
      return TGrayFailure::OutOfMemory;
    }
    Cinfo->scale_num = static_cast<unsigned>(FPhoto.Eighths);
    Cinfo->scale_denom = 8;
    return TGrayFailure::None;
  }

  bool Start(j_decompress_ptr Cinfo) noexcept {
    try {
      FPhoto.Picture =
          QImage(static_cast<int>(Cinfo->output_width), static_cast<int>(Cinfo->output_height),
                 QImage::Format_ARGB32_Premultiplied);
      if (FPhoto.Picture.isNull()) {
        return false;
      }
      FDecoded.resize(FCmyk ? static_cast<std::size_t>(Cinfo->output_width) * 4 : 0);
    } catch (const std::bad_alloc &) {
      return false;
    }
    if (FTap != nullptr) {
      FTap->Attach(Cinfo);
    }
    return true;
  }

  JSAMPROW Row(int Y) noexcept { return FCmyk ? FDecoded.data() : FPhoto.Picture.scanLine(Y); }

  void RowDone(int Y) noexcept {
    if (FCmyk) {
      CmykToRgb(FDecoded.data(), FPhoto.Picture.width(), FInverted, ArgbBytes,
                FPhoto.Picture.scanLine(Y));
    }
  }

private:
  // 0xAARRGGBB words; libjpeg fills the fourth byte with 0xFF.
  static constexpr bool LittleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  static constexpr J_COLOR_SPACE ArgbSpace = LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  static constexpr TPixelBytes ArgbBytes =
      LittleEndian ? TPixelBytes{4, 2, 1, 0, 3} : TPixelBytes{4, 1, 2, 3, 0};

  const std::function<int(const TPhotoHeader &)> &FScale;
  TDecodedPhoto &FPhoto;
  TLumaTap *FTap;
  bool FCmyk = false;
  bool FInverted = false;
  std::vector<unsigned char> FDecoded;
};

struct TGrayOutcome {
  TGrayFailure Failure;
  int Code; // libjpeg's message code when Failure is Jpeg
};

// Any damage, a truncated scan included, fails the whole read: a face found on half a photo
// would be placed as if it were the photo.
template <class TWriter> TGrayOutcome RunStrictDecode(int Fd, TWriter *Writer) {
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
    JSAMPROW Row = Writer->Row(Y);
    jpeg_read_scanlines(Cinfo, &Row, 1);
    Writer->RowDone(Y);
  }
  // Every row is in: what follows the scan does not change the picture.
  jpeg_destroy_decompress(Cinfo);
  return {TGrayFailure::None, 0};
}

// Opens FileName and runs the strict decode; false with the reason in Error.
template <class TWriter> bool ReadStrict(const QString &FileName, TWriter &Writer, QString &Error) {
  try {
    const TFileHandle File(OpenRegularFile(FileName));
    if (!File.IsOpen()) {
      Error = CannotOpenFile(FileName).Message();
      return false;
    }
    const TGrayOutcome Outcome = RunStrictDecode(File.Fd(), &Writer);
    switch (Outcome.Failure) {
    case TGrayFailure::None:
      return true;
    case TGrayFailure::Jpeg:
      Error = JpegError(Outcome.Code).Message();
      break;
    case TGrayFailure::TooLarge:
      Error = QStringLiteral("照片太大（%1 × %2 像素）")
                  .arg(Writer.PhotoWidth())
                  .arg(Writer.PhotoHeight());
      break;
    case TGrayFailure::OutOfMemory:
      Error = QStringLiteral("内存不足，不能读取照片");
      break;
    }
  } catch (const std::bad_alloc &) {
    Error = QStringLiteral("内存不足，不能读取照片");
  }
  return false;
}

} // namespace

bool ReadGrayJpeg(const QString &FileName, int MinLongSide, int MaxLongSide, TGrayPicture &Picture,
                  QString &Error) {
  Picture = TGrayPicture();
  TGrayWriter Writer(MinLongSide, std::max(MinLongSide, MaxLongSide), Picture);
  if (ReadStrict(FileName, Writer, Error)) {
    return true;
  }
  Picture = TGrayPicture();
  return false;
}

int GrayCopyEighths(int Width, int Height, int MinLongSide) {
  return GrayGeometry(Width, Height, MinLongSide, MinLongSide).Eighths;
}

bool DecodePhoto(const QString &FileName, const std::function<int(const TPhotoHeader &)> &Scale,
                 TDecodedPhoto &Photo, QString &Error) {
  Photo = TDecodedPhoto();
  Photo.FileName = FileName;
  TColourWriter Writer(Scale, Photo);
  if (ReadStrict(FileName, Writer, Error)) {
    return true;
  }
  Photo = TDecodedPhoto();
  return false;
}

bool DecodePhotoAndGray(const QString &FileName,
                        const std::function<int(const TPhotoHeader &)> &Scale, int MinLongSide,
                        int MaxLongSide, TDecodedPhoto &Photo, TGrayPicture &Gray, QString &Error) {
  Photo = TDecodedPhoto();
  Gray = TGrayPicture();
  Photo.FileName = FileName;
  TLumaTap Tap(MinLongSide, std::max(MinLongSide, MaxLongSide));
  TColourWriter Writer(Scale, Photo, &Tap);
  if (!ReadStrict(FileName, Writer, Error)) {
    Photo = TDecodedPhoto();
    return false;
  }
  if (Tap.Complete()) {
    Gray = Tap.Copy(Photo);
    return true;
  }
  // The luma is not one of the photo's components: read as the grey copy is read on its own.
  if (!ReadGrayJpeg(FileName, MinLongSide, MaxLongSide, Gray, Error)) {
    Photo = TDecodedPhoto();
    return false;
  }
  return true;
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
