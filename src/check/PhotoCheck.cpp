// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhotoCheck.h"

#include "AutoFrame.h"
#include "HeadChecks.h"
#include "JfifDensity.h"
#include "PhotoMeasures.h"
#include "kelGDI.h"
#include "kelerror.h"
#include "kelgrayjpeg.h"
#include "kelimage.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace quadrel {

namespace {

// The colour measures are taken on a copy no larger than this: an ID photo is far smaller, and
// a camera photo checked by mistake is not decoded whole.
constexpr int MaxMeasureSide = 1600;

// A CIEDE2000 distance of 10 is a difference anyone sees side by side. Calibrated on the
// fixtures: the astronaut's light grey studio backdrop is 15.7 from white, the same backdrop
// painted #FAFAFA is 1.0.
constexpr double MaxBackdropDistance = 10.0;
// Calibrated on the fixtures: the astronaut's mottled studio backdrop spreads 0.5-3.3 in every
// crop, the flag behind Grace Hopper 16.
constexpr double MaxBackdropSpread = 8.0;
// The face's mean CIELAB lightness, calibrated on the fixtures: the portraits' faces are at
// 60-71; the astronaut's lit at 0.45 and 1.6 times falls to 33 and rises to 93.
constexpr double MinFaceLightness = 40.0;
constexpr double MaxFaceLightness = 80.0;
// ANSI/NIST-ITL 1-2011 Annex E asks for no saturation on the face; a twentieth of the face
// allows for catch lights in the eyes and on glasses. The portraits have at most 0.1 %, the
// astronaut lit at 1.6 times 64 %.
constexpr double MaxClippedShare = 0.05;
// Calibrated on the fixtures: the astronaut's crops (from a copy enlarged four times, so soft
// already) give 46-73, Grace Hopper's 427; the astronaut's blurred with a Gaussian of 2 px at
// 358 px wide gives 12.
constexpr double MinSharpness = 30.0;

QString Number(double Value, int Decimals) {
  return QString::number(Value, 'f', Decimals);
}

QString ColourName(QRgb Colour) {
  return QColor(Colour).name(QColor::HexRgb).toUpper();
}

TCheckItem PixelSizeItem(QSize Size, const TCheckRules &Rules) {
  const auto Text = [](int Width, int Height) {
    return QStringLiteral("%1 × %2").arg(Width).arg(Height);
  };
  const QSize Least(Rules.Width, Rules.Height);
  if (Rules.MaxWidth <= Rules.Width || Rules.MaxHeight <= Rules.Height) {
    return {QStringLiteral("像素尺寸"), Text(Size.width(), Size.height()),
            Text(Rules.Width, Rules.Height), Size == Least};
  }
  const bool SameAspect =
      std::int64_t{Size.width()} * Rules.Height == std::int64_t{Size.height()} * Rules.Width;
  const bool Within = Size.width() >= Rules.Width && Size.width() <= Rules.MaxWidth &&
                      Size.height() >= Rules.Height && Size.height() <= Rules.MaxHeight;
  return {QStringLiteral("像素尺寸"), Text(Size.width(), Size.height()),
          QStringLiteral("%1 – %2，宽高比不变")
              .arg(Text(Rules.Width, Rules.Height), Text(Rules.MaxWidth, Rules.MaxHeight)),
          SameAspect && Within};
}

TCheckItem DensityItem(const QString &FileName, int Dpi) {
  QFile File(FileName);
  const QByteArray Head = File.open(QIODevice::ReadOnly) ? File.read(JfifHeadBytes) : QByteArray();
  const std::optional<double> Found = JfifDensity(Head);
  return {QStringLiteral("分辨率"),
          Found ? QStringLiteral("%1 dpi").arg(Number(*Found, 0)) : QStringLiteral("未标明"),
          QStringLiteral("%1 dpi").arg(Dpi), Found && std::abs(*Found - Dpi) < 1.0};
}

QString Kilobytes(qint64 Bytes) {
  return QStringLiteral("%1 KB").arg(Number(Bytes / 1024.0, 1));
}

TCheckItem FileSizeItem(qint64 Bytes, const TCheckRules &Rules) {
  QString Required;
  if (Rules.MinBytes > 0 && Rules.MaxBytes > 0) {
    Required = QStringLiteral("%1 – %2").arg(Kilobytes(Rules.MinBytes), Kilobytes(Rules.MaxBytes));
  } else if (Rules.MaxBytes > 0) {
    Required = QStringLiteral("≤ %1").arg(Kilobytes(Rules.MaxBytes));
  } else {
    Required = QStringLiteral("≥ %1").arg(Kilobytes(Rules.MinBytes));
  }
  const bool Passed = Bytes >= Rules.MinBytes && (Rules.MaxBytes == 0 || Bytes <= Rules.MaxBytes);
  return {QStringLiteral("文件大小"), Kilobytes(Bytes), Required, Passed};
}

TCheckItem FacesItem(const TFoundFaces &Found) {
  const int Count = Found.Choice.Index < 0 ? 0 : Found.Choice.Several ? 2 : 1;
  // ISO/IEC 29794-5: single face present.
  return {QStringLiteral("人脸数"), Count == 2 ? QStringLiteral("多张") : QString::number(Count),
          QStringLiteral("1"), Count == 1};
}

void AddBackdropItems(const TBackdrop &Backdrop, const TCheckRules &Rules,
                      std::vector<TCheckItem> &Items) {
  if (Backdrop.Pixels == 0) {
    return; // the head fills the photo: no backdrop to see
  }
  // ISO/IEC 19794-5 and ICAO 9303 Part 3 ask for a plain, even backdrop.
  if (Rules.Background) {
    const double Distance = DeltaE2000(Backdrop.Mean, LabOf(*Rules.Background));
    Items.push_back(
        {QStringLiteral("背景颜色"),
         QStringLiteral("%1（ΔE00 %2）").arg(ColourName(Backdrop.MeanColour), Number(Distance, 1)),
         QStringLiteral("%1，ΔE00 ≤ %2")
             .arg(ColourName(*Rules.Background), Number(MaxBackdropDistance, 0)),
         Distance <= MaxBackdropDistance});
  } else {
    Items.push_back({QStringLiteral("背景颜色"), ColourName(Backdrop.MeanColour),
                     QStringLiteral("规格未定颜色"), true});
  }
  // The intent of ISO/IEC 29794-5's background uniformity, measured as colour spread.
  Items.push_back({QStringLiteral("背景均匀"),
                   QStringLiteral("ΔE00 %1").arg(Number(Backdrop.Spread, 1)),
                   QStringLiteral("≤ %1").arg(Number(MaxBackdropSpread, 0)),
                   Backdrop.Spread <= MaxBackdropSpread});
}

void AddFaceItems(const QImage &Picture, const TFaceMeasure &Face, std::vector<TCheckItem> &Items) {
  const QRect Region = FaceRegion(Face, Picture.size());
  const TExposure Exposure = MeasureExposure(Picture, Region);
  // ISO/IEC 29794-5's luminance mean, on CIELAB's lightness scale.
  Items.push_back(
      {QStringLiteral("脸部亮度"), QStringLiteral("L* %1").arg(Number(Exposure.MeanLightness, 1)),
       QStringLiteral("%1 – %2").arg(Number(MinFaceLightness, 0), Number(MaxFaceLightness, 0)),
       Exposure.MeanLightness >= MinFaceLightness && Exposure.MeanLightness <= MaxFaceLightness});
  // ISO/IEC 29794-5's under- and over-exposure prevention: the share of the face at the ends
  // of the scale.
  const double Clipped = Exposure.DarkShare + Exposure.BrightShare;
  Items.push_back({QStringLiteral("脸部过暗过亮"),
                   QStringLiteral("%1 %（暗 %2 %，亮 %3 %）")
                       .arg(Number(100 * Clipped, 1), Number(100 * Exposure.DarkShare, 1),
                            Number(100 * Exposure.BrightShare, 1)),
                   QStringLiteral("≤ %1 %").arg(Number(100 * MaxClippedShare, 0)),
                   Clipped <= MaxClippedShare});
  // ISO/IEC 29794-5 names sharpness; OFIQ scores it with a trained classifier, this is the
  // plain variance of the Laplacian, so its numbers are not OFIQ's.
  const double Sharpness = LaplacianVariance(Picture, Region, Face.FaceWidth);
  Items.push_back({QStringLiteral("清晰度"), Number(Sharpness, 0),
                   QStringLiteral("≥ %1").arg(Number(MinSharpness, 0)), Sharpness >= MinSharpness});
}

TFaceMeasure Scaled(const TFaceMeasure &Face, double Scale) {
  TFaceMeasure Out = Face;
  Out.LeftEye *= Scale;
  Out.RightEye *= Scale;
  Out.Chin *= Scale;
  Out.FaceWidth *= Scale;
  Out.HairTop *= Scale;
  return Out;
}

// The photo drawn whole, at most MaxMeasureSide on its long side.
QImage DrawForMeasures(const QString &FileName, QSize Size) {
  const double Scale =
      std::min(1.0, double(MaxMeasureSide) / std::max(Size.width(), Size.height()));
  const QSize Drawn(std::max(1, static_cast<int>(std::lround(Size.width() * Scale))),
                    std::max(1, static_cast<int>(std::lround(Size.height() * Scale))));
  QImage Picture(Drawn, QImage::Format_RGB32);
  if (Picture.isNull()) {
    throw EKelError(QStringLiteral("内存不足，不能检查这张照片"));
  }
  Picture.fill(Qt::white);
  const TDrawOutcome Outcome =
      DrawImageFileChecked(FileName, Picture, {0, 0}, {Drawn.width(), 0}, {0, Drawn.height()});
  if (Outcome != TDrawOutcome::Complete) {
    throw EKelError(QStringLiteral("照片已损坏，不能完整读出：%1").arg(FileName));
  }
  return Picture;
}

// The heads of the faces besides the chosen one, in the pixels of a copy drawn at Scale.
std::vector<QRect> OtherHeads(const TFoundFaces &Found, const TGrayPicture &Grey, double Scale) {
  std::vector<QRect> Heads;
  for (std::size_t I = 0; I < Found.Boxes.size(); ++I) {
    if (static_cast<int>(I) != Found.Choice.Index) {
      const TFaceBox &Box = Found.Boxes[I];
      const double X = Grey.ToPhotoX * Scale;
      const double Y = Grey.ToPhotoY * Scale;
      Heads.push_back(HeadArea(
          QRectF(QPointF(Box.Left * X, Box.Top * Y), QPointF(Box.Right * X, Box.Bottom * Y))));
    }
  }
  return Heads;
}

} // namespace

TCheckRules CheckRulesOf(const TSizePreset &Preset, int Width, int Height) {
  TCheckRules Rules;
  Rules.Width = Preset.WidthMm > 0 ? Preset.Width : Width;
  Rules.Height = Preset.WidthMm > 0 ? Preset.Height : Height;
  Rules.MaxWidth = Preset.MaxWidth;
  Rules.MaxHeight = Preset.MaxHeight;
  Rules.Dpi = Preset.Dpi;
  Rules.MinBytes = qint64{Preset.MinKb} * 1024;
  Rules.MaxBytes = qint64{Preset.MaxKb} * 1024;
  if (const std::optional<TPresetColour> &Colour = Preset.Background) {
    Rules.Background = qRgb(Colour->Red, Colour->Green, Colour->Blue);
    Rules.BackgroundName = Colour->Name.toString();
  }
  Rules.Rule = Preset.Rule;
  return Rules;
}

TPhotoChecker::TPhotoChecker(std::shared_ptr<TFaceModels> Models) : FModels(std::move(Models)) {}

TPhotoChecker::~TPhotoChecker() = default;

TCheckReport TPhotoChecker::Check(const QString &FileName, const TCheckRules &Rules) noexcept {
  try {
    return CheckOrThrow(FileName, Rules);
  } catch (const EKelError &Error) {
    return {FileName, Error.Message(), {}};
  } catch (const std::bad_alloc &) {
    return {FileName, QStringLiteral("内存不足，不能检查这张照片"), {}};
  } catch (const std::exception &Error) {
    return {FileName, QStringLiteral("不能检查：%1").arg(QString::fromUtf8(Error.what())), {}};
  }
}

TCheckReport TPhotoChecker::CheckOrThrow(const QString &FileName, const TCheckRules &Rules) {
  TCheckReport Report{FileName, {}, {}};
  TJPEGImage Header;
  Header.LoadFromFile(FileName);
  const QSize Size(Header.Width(), Header.Height());
  if (Size.isEmpty()) {
    throw EKelError(QStringLiteral("不是能读出的 JPEG 照片：%1").arg(FileName));
  }
  std::vector<TCheckItem> &Items = Report.Items;
  if (Rules.Width > 0 && Rules.Height > 0) {
    Items.push_back(PixelSizeItem(Size, Rules));
  }
  if (Rules.Dpi > 0) {
    Items.push_back(DensityItem(FileName, Rules.Dpi));
  }
  if (Rules.MinBytes > 0 || Rules.MaxBytes > 0) {
    Items.push_back(FileSizeItem(QFileInfo(FileName).size(), Rules));
  }
  TGrayPicture Grey;
  QString Error;
  if (!ReadGrayJpeg(FileName, MinDetectSide, MaxDetectSide, Grey, Error)) {
    throw EKelError(Error);
  }
  if (!FDetector) {
    FDetector = std::make_unique<TFaceDetector>(FModels);
  }
  const TFoundFaces Found = FDetector->Find(Grey);
  Items.push_back(FacesItem(Found));
  const QImage Picture = DrawForMeasures(FileName, Size);
  const double Scale = double(Picture.width()) / Size.width();
  std::optional<TFaceMeasure> Face;
  // Without the landmark model the face box gives no reliable head size or tilt.
  if (Found.Landmarks) {
    Face = MeasureLandmarks(*Found.Landmarks, Grey);
  }
  const std::optional<TFaceMeasure> Drawn =
      Face ? std::optional<TFaceMeasure>(Scaled(*Face, Scale)) : std::nullopt;
  AddBackdropItems(MeasureBackdrop(Picture,
                                   BackdropBands(Drawn ? &*Drawn : nullptr, Picture.size()),
                                   OtherHeads(Found, Grey, Scale)),
                   Rules, Items);
  if (Face) {
    const std::vector<TCheckItem> Head = HeadItems(*Face, Size, Rules.Rule);
    Items.insert(Items.end(), Head.begin(), Head.end());
    Items.push_back(RollItem(*Face));
    AddFaceItems(Picture, *Drawn, Items);
  }
  return Report;
}

} // namespace quadrel
