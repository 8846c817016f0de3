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

// Calibrated on the fixtures: the astronaut's mottled studio backdrop spreads 0.5-3.3 in every
// crop, the flag behind Grace Hopper 16.
constexpr double MaxBackdropSpread = 8.0;
// The face's mean CIELAB lightness, the program's own measure and bounds (not OFIQ's linear
// luminance), calibrated on the fixtures: the portraits' faces are at 60-71; the astronaut's lit
// at 0.45 and 1.6 times falls to 33 and rises to 93.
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

QByteArray FileHead(const QString &FileName) {
  QFile File(FileName);
  return File.open(QIODevice::ReadOnly) ? File.read(JfifHeadBytes) : QByteArray();
}

TCheckItem DensityItem(const QByteArray &Head, const TCheckRules &Rules) {
  const std::optional<double> Found = JfifDensity(Head);
  const QString Measured =
      Found ? QStringLiteral("%1 dpi").arg(Number(*Found, 0)) : QStringLiteral("未标明");
  if (!Rules.DpiRequired) {
    // The office asks nothing of the density; the file carries it only to print at its size.
    return {QStringLiteral("分辨率"), Measured,
            QStringLiteral("不要求（按 %1 dpi 打印为原尺寸）").arg(Rules.Dpi), true};
  }
  return {QStringLiteral("分辨率"), Measured, QStringLiteral("%1 dpi").arg(Rules.Dpi),
          Found && std::abs(*Found - Rules.Dpi) < 1.0};
}

QString Bytes(qint64 Count) {
  return QStringLiteral("%1 字节").arg(Count);
}

TCheckItem FileSizeItem(qint64 Size, const TCheckRules &Rules) {
  QString Required;
  if (Rules.MinBytes > 0 && Rules.MaxBytes > 0) {
    Required = QStringLiteral("%1 – %2").arg(Bytes(Rules.MinBytes), Bytes(Rules.MaxBytes));
  } else if (Rules.MaxBytes > 0) {
    Required = QStringLiteral("≤ %1").arg(Bytes(Rules.MaxBytes));
  } else {
    Required = QStringLiteral("≥ %1").arg(Bytes(Rules.MinBytes));
  }
  if (!Rules.FileRule.isEmpty()) {
    Required += QStringLiteral("（%1）").arg(Rules.FileRule);
  }
  const bool Passed = Size >= Rules.MinBytes && (Rules.MaxBytes == 0 || Size <= Rules.MaxBytes);
  return {QStringLiteral("文件大小"), Bytes(Size), Required, Passed};
}

TCheckItem QualityItem(const QByteArray &Head, const TCheckRules &Rules) {
  const QString Name = QStringLiteral("压缩质量");
  QString Required = QStringLiteral("≥ %1").arg(Rules.MinQuality);
  if (!Rules.FileRule.isEmpty()) {
    Required += QStringLiteral("（%1）").arg(Rules.FileRule);
  }
  const std::optional<int> Quality = JpegQuality(Head);
  if (!Quality) {
    return Unmeasured(Name, Required, QStringLiteral("文件里没有量化表"));
  }
  return {Name, QStringLiteral("约 %1").arg(*Quality), Required, *Quality >= Rules.MinQuality};
}

TCheckItem PaddingItem(QSize Photo, QRect Inside) {
  const QRect Covered = Inside.intersected(QRect(QPoint(0, 0), Photo));
  const double Whole = double(Photo.width()) * Photo.height();
  const double Share = 1.0 - double(Covered.width()) * Covered.height() / Whole;
  return {QStringLiteral("取景框超出照片"),
          QStringLiteral("空白占 %1 %").arg(Number(100.0 * Share, 1)),
          QStringLiteral("取景框在照片内"), Share <= 0.0};
}

// The crop's rows and columns outside Inside, in the pixels of a copy drawn at Scale.
std::vector<QRect> PaddingAreas(QSize Photo, QRect Inside, double Scale) {
  std::vector<QRect> Areas;
  if (Inside.isNull()) {
    return Areas;
  }
  const QRect Whole(QPoint(0, 0), Photo);
  const QRect Covered = Inside.intersected(Whole);
  const auto Add = [&](QRect Area) {
    if (!Area.isEmpty()) {
      // Rounded outwards, so no padding pixel is left in.
      Areas.emplace_back(QPoint(static_cast<int>(std::floor(Area.left() * Scale)),
                                static_cast<int>(std::floor(Area.top() * Scale))),
                         QPoint(static_cast<int>(std::ceil((Area.right() + 1) * Scale)),
                                static_cast<int>(std::ceil((Area.bottom() + 1) * Scale))));
    }
  };
  if (Covered.isEmpty()) {
    Add(Whole);
    return Areas;
  }
  Add(QRect(QPoint(0, 0), QPoint(Whole.right(), Covered.top() - 1)));
  Add(QRect(QPoint(0, Covered.bottom() + 1), Whole.bottomRight()));
  Add(QRect(QPoint(0, Covered.top()), QPoint(Covered.left() - 1, Covered.bottom())));
  Add(QRect(QPoint(Covered.right() + 1, Covered.top()), QPoint(Whole.right(), Covered.bottom())));
  return Areas;
}

TCheckItem FacesItem(const TFoundFaces &Found) {
  const int Count = Found.Choice.Index < 0 ? 0 : Found.Choice.Several ? 2 : 1;
  // ISO/IEC 29794-5: single face present.
  return {QStringLiteral("人脸数"), Count == 2 ? QStringLiteral("多张") : QString::number(Count),
          QStringLiteral("1"), Count == 1};
}

void AddBackdropItems(const TBackdrop &Backdrop, const TCheckRules &Rules,
                      std::vector<TCheckItem> &Items) {
  const QString Colour = QStringLiteral("背景颜色");
  const QString Even = QStringLiteral("背景均匀");
  // The tolerance is the program's own: a CIEDE2000 distance of 10 is a difference anyone sees
  // side by side. Calibrated on the fixtures: the astronaut's light grey studio backdrop is 15.7
  // from white, the same backdrop painted #FAFAFA is 1.0.
  const QString ColourRequired =
      Rules.Background ? QStringLiteral("%1，ΔE00 ≤ %2")
                             .arg(ColourName(*Rules.Background), Number(Rules.BackdropTolerance, 0))
                       : QStringLiteral("规格未定颜色");
  const QString EvenRequired = QStringLiteral("≤ %1").arg(Number(MaxBackdropSpread, 0));
  if (Backdrop.Pixels == 0) {
    const QString Why = QStringLiteral("头部占满照片，看不到背景");
    Items.push_back(Unmeasured(Colour, ColourRequired, Why));
    Items.push_back(Unmeasured(Even, EvenRequired, Why));
    return;
  }
  // ISO/IEC 19794-5 and ICAO 9303 Part 3 ask for a plain, even backdrop.
  if (Rules.Background) {
    const double Distance = DeltaE2000(Backdrop.Mean, LabOf(*Rules.Background));
    Items.push_back(
        {Colour,
         QStringLiteral("%1（ΔE00 %2）").arg(ColourName(Backdrop.MeanColour), Number(Distance, 1)),
         ColourRequired, Distance <= Rules.BackdropTolerance});
  } else {
    Items.push_back({QStringLiteral("背景颜色"), ColourName(Backdrop.MeanColour),
                     QStringLiteral("规格未定颜色"), true});
  }
  // The intent of ISO/IEC 29794-5's background uniformity, measured as colour spread.
  Items.push_back({Even, QStringLiteral("ΔE00 %1").arg(Number(Backdrop.Spread, 1)), EvenRequired,
                   Backdrop.Spread <= MaxBackdropSpread});
}

void AddFaceItems(const QImage &Picture, const TFaceMeasure *Face, const QString &NoFace,
                  std::vector<TCheckItem> &Items) {
  const QString Lightness = QStringLiteral("脸部亮度");
  const QString LightnessRequired =
      QStringLiteral("L* %1 – %2（本程序的约定）")
          .arg(Number(MinFaceLightness, 0), Number(MaxFaceLightness, 0));
  const QString ClippedName = QStringLiteral("脸部过暗过亮");
  const QString ClippedRequired = QStringLiteral("≤ %1 %").arg(Number(100 * MaxClippedShare, 0));
  const QString Sharp = QStringLiteral("清晰度");
  const QString SharpRequired = QStringLiteral("≥ %1").arg(Number(MinSharpness, 0));
  if (Face == nullptr) {
    Items.push_back(Unmeasured(Lightness, LightnessRequired, NoFace));
    Items.push_back(Unmeasured(ClippedName, ClippedRequired, NoFace));
    Items.push_back(Unmeasured(Sharp, SharpRequired, NoFace));
    return;
  }
  const QRect Region = FaceRegion(*Face, Picture.size());
  const TExposure Exposure = MeasureExposure(Picture, Region);
  Items.push_back(
      {Lightness, QStringLiteral("L* %1").arg(Number(Exposure.MeanLightness, 1)), LightnessRequired,
       Exposure.MeanLightness >= MinFaceLightness && Exposure.MeanLightness <= MaxFaceLightness});
  // ISO/IEC 29794-5's under- and over-exposure prevention: the share of the face at the ends
  // of the scale.
  const double Clipped = Exposure.DarkShare + Exposure.BrightShare;
  Items.push_back({ClippedName,
                   QStringLiteral("%1 %（暗 %2 %，亮 %3 %）")
                       .arg(Number(100 * Clipped, 1), Number(100 * Exposure.DarkShare, 1),
                            Number(100 * Exposure.BrightShare, 1)),
                   ClippedRequired, Clipped <= MaxClippedShare});
  // ISO/IEC 29794-5 names sharpness; OFIQ scores it with a trained classifier, this is the
  // plain variance of the Laplacian, so its numbers are not OFIQ's.
  const double Sharpness = LaplacianVariance(Picture, Region, Face->FaceWidth);
  Items.push_back({Sharp, Number(Sharpness, 0), SharpRequired, Sharpness >= MinSharpness});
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
  Rules.DpiRequired = Preset.DpiRequired;
  Rules.MinBytes = Preset.MinBytes;
  Rules.MaxBytes = Preset.MaxBytes;
  Rules.FileRule = Preset.FileRule.toString();
  Rules.MinQuality = Preset.MinQuality;
  if (const std::optional<TPresetColour> &Colour = Preset.Background) {
    Rules.Background = qRgb(Colour->Red, Colour->Green, Colour->Blue);
    Rules.BackgroundName = Colour->Name.toString();
  }
  Rules.BackdropTolerance = Preset.BackdropTolerance;
  Rules.Rule = Preset.Rule;
  Rules.Standard = Preset.Name.toString();
  return Rules;
}

TPhotoChecker::TPhotoChecker(std::shared_ptr<TFaceModels> Models) : FModels(std::move(Models)) {}

TPhotoChecker::~TPhotoChecker() = default;

TCheckReport TPhotoChecker::Check(const QString &FileName, const TCheckRules &Rules, QRect Inside,
                                  const TFaceMeasure *Known) noexcept {
  try {
    return CheckOrThrow(FileName, Rules, Inside, Known);
  } catch (const EKelError &Error) {
    return {FileName, Error.Message(), {}};
  } catch (const std::bad_alloc &) {
    return {FileName, QStringLiteral("内存不足，不能检查这张照片"), {}};
  } catch (const std::exception &Error) {
    return {FileName, QStringLiteral("不能检查：%1").arg(QString::fromUtf8(Error.what())), {}};
  }
}

TCheckReport TPhotoChecker::CheckOrThrow(const QString &FileName, const TCheckRules &Rules,
                                         QRect Inside, const TFaceMeasure *Known) {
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
  const QByteArray Head = FileHead(FileName);
  if (Rules.Dpi > 0) {
    Items.push_back(DensityItem(Head, Rules));
  }
  if (Rules.MinBytes > 0 || Rules.MaxBytes > 0) {
    Items.push_back(FileSizeItem(QFileInfo(FileName).size(), Rules));
  }
  if (Rules.MinQuality > 0) {
    Items.push_back(QualityItem(Head, Rules));
  }
  const bool Padded = !Inside.isNull() && !Inside.contains(QRect(QPoint(0, 0), Size));
  if (Padded) {
    Items.push_back(PaddingItem(Size, Inside));
  }
  TGrayPicture Grey;
  QString Error;
  if (!ReadGrayJpeg(FileName, MinDetectSide, MaxDetectSide, Grey, Error)) {
    // Its header was read: what breaks now is the data.
    throw EKelError(QStringLiteral("照片已损坏，不能读出（%1）").arg(Error));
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
    // A finished photo's hair may sit a sixtieth of its height below the top edge (GA 461's
    // 7 px of 441): the background is sampled in fewer rows than on a camera's photo.
    Face = MeasureLandmarks(*Found.Landmarks, Grey, std::max(2, Grey.Height / 160));
  }
  // The placement's landmarks, so the report and the check give one face; the hair's top is
  // still scanned for on the photo as written, where a placement's mistake would show.
  if (Known != nullptr && Found.Choice.Index >= 0) {
    const std::optional<TFaceMeasure> Own = Face;
    Face = *Known;
    Face->HairTopFound = Own && Own->HairTopFound;
    if (Own) {
      Face->HairTop = Own->HairTop;
    }
  }
  const QString NoFace =
      Found.Choice.Index < 0 ? QStringLiteral("未找到人脸") : QStringLiteral("缺少特征点模型");
  const std::optional<TFaceMeasure> Drawn =
      Face ? std::optional<TFaceMeasure>(Scaled(*Face, Scale)) : std::nullopt;
  // Padding is white the photo never held: neither backdrop nor a reason to pass.
  std::vector<QRect> NotBackdrop = OtherHeads(Found, Grey, Scale);
  const std::vector<QRect> Padding = PaddingAreas(Size, Padded ? Inside : QRect(), Scale);
  NotBackdrop.insert(NotBackdrop.end(), Padding.begin(), Padding.end());
  AddBackdropItems(MeasureBackdrop(Picture,
                                   BackdropBands(Drawn ? &*Drawn : nullptr, Picture.size()),
                                   NotBackdrop),
                   Rules, Items);
  const std::vector<TCheckItem> HeadChecks =
      HeadItems(Face ? &*Face : nullptr, Size, Rules.Rule, NoFace);
  Items.insert(Items.end(), HeadChecks.begin(), HeadChecks.end());
  AddFaceItems(Picture, Drawn ? &*Drawn : nullptr, NoFace, Items);
  return Report;
}

} // namespace quadrel
