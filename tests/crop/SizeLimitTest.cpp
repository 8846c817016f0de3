// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeLimit.h"

#include "CropEngine.h"
#include "IdCrops.h"
#include "kelerror.h"

#include <QBuffer>
#include <QImageReader>
#include <array>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// An ID-card crop of a real portrait: its file size falls with the quality as a photo's does.
const QImage &IdCrop() {
  return test::PortraitCrop();
}

qint64 BytesAt(int Quality) {
  TJPEGImage Jpeg;
  EncodeCrop(IdCrop(), Quality, 350, Jpeg);
  return Jpeg.Encoded().size();
}

int Kb(qint64 Bytes) {
  return static_cast<int>(Bytes / BytesPerKb);
}

TEST(FitCrop, WithoutALimitTheBytesAreThoseOfAPlainSave) {
  TJPEGImage Plain;
  EncodeCrop(IdCrop(), 90, 350, Plain);
  TFittedCrop Fitted = FitCrop(IdCrop(), 90, 350, {});
  EXPECT_EQ(Fitted.Jpeg.Encoded(), Plain.Encoded());
  EXPECT_EQ(Fitted.Quality, 90);
  EXPECT_EQ(Fitted.Tries, 1);
  EXPECT_FALSE(Fitted.BelowMinimum);
}

TEST(FitCrop, FindsTheHighestQualityThatFitsAtMostTheFieldsOne) {
  const qint64 At90 = BytesAt(90);
  ASSERT_GT(At90, 30 * BytesPerKb) << "the crop must be able to need a lower quality";
  struct TCase {
    const char *What;
    int Field;
    TSizeLimit Limit;
    bool AtField; // the field's quality fits
    bool BelowMinimum;
  };
  const TCase Cases[] = {
      {"fits at the field's quality", 90, {0, Kb(At90) + 1}, true, false},
      {"the window holds the field's quality", 90, {Kb(At90) - 1, Kb(At90) + 1}, true, false},
      {"needs a lower quality", 90, {0, Kb(At90) / 2}, false, false},
      {"a tight limit", 100, {0, 6}, false, false},
      {"a field out of range is taken as 100", 150, {0, Kb(BytesAt(100)) + 1}, true, false},
      {"a minimum above what the field's quality makes", 90, {Kb(At90) + 20, 0}, true, true},
      {"a minimum the lower quality meets", 90, {Kb(At90) / 4, Kb(At90) / 2}, false, false},
      // Under the maximum means under a minimum of the same number.
      {"a window too narrow for any quality", 90, {Kb(At90) / 2, Kb(At90) / 2}, false, true},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.What);
    TFittedCrop Fitted = FitCrop(IdCrop(), Case.Field, 350, Case.Limit);
    const int Field = std::clamp(Case.Field, 1, 100);
    const QByteArray &Bytes = Fitted.Jpeg.Encoded();
    EXPECT_EQ(Fitted.Bytes, Bytes.size());
    EXPECT_EQ(Bytes, [&] {
      TJPEGImage Same;
      EncodeCrop(IdCrop(), Fitted.Quality, 350, Same);
      return Same.Encoded();
    }()) << "the file is the crop encoded at the quality it names";
    if (Case.AtField) {
      EXPECT_EQ(Fitted.Quality, Field);
      EXPECT_EQ(Fitted.Tries, 1) << "a file that fits as asked is encoded once";
    } else {
      EXPECT_LT(Fitted.Quality, Field);
      EXPECT_LE(Fitted.Bytes, Case.Limit.MaxKb * BytesPerKb);
      EXPECT_GT(BytesAt(Fitted.Quality + 1), Case.Limit.MaxKb * BytesPerKb)
          << "one quality more does not fit";
    }
    EXPECT_EQ(Fitted.BelowMinimum, Case.BelowMinimum);
  }
}

TEST(FitCrop, EveryLimitIsMetInAFewTries) {
  // A bisection of 1..99 takes 7 tries after the first; the estimate of the sizes, corrected by
  // the tries, takes 1 to 4.
  int Most = 0;
  for (int MaxKb = Kb(BytesAt(1)) + 1; MaxKb <= Kb(BytesAt(100)); MaxKb += 3) {
    SCOPED_TRACE(MaxKb);
    TFittedCrop Fitted = FitCrop(IdCrop(), 100, 350, {0, MaxKb});
    EXPECT_LE(Fitted.Bytes, MaxKb * BytesPerKb);
    if (Fitted.Quality < 100) {
      EXPECT_GT(BytesAt(Fitted.Quality + 1), MaxKb * BytesPerKb);
    }
    Most = std::max(Most, Fitted.Tries);
  }
  EXPECT_LE(Most, 4);
}

// Against every quality encoded: the highest one up to the asked quality whose file fits, on
// crops whose sizes grow with the quality in different ways, at limits across their range.
TEST(FitCrop, FindsWhatEncodingEveryQualityFinds) {
  for (const test::TIdCrop &Crop : test::IdCrops()) {
    std::array<qint64, 101> Sizes{};
    for (int Quality = 1; Quality <= 100; ++Quality) {
      TJPEGImage Jpeg;
      EncodeCrop(Crop.Picture, Quality, 350, Jpeg);
      Sizes[static_cast<std::size_t>(Quality)] = Jpeg.Encoded().size();
    }
    const auto SizeAt = [&](int Quality) { return Sizes[static_cast<std::size_t>(Quality)]; };
    for (const int Asked : {100, 85}) {
      // Sizes that fall where the quality rises would let a search stop at a quality with a
      // larger one that fits above it; then the answer only has to fit with the next one not.
      bool Monotone = true;
      for (int Quality = 2; Quality <= Asked; ++Quality) {
        Monotone = Monotone && SizeAt(Quality) >= SizeAt(Quality - 1);
      }
      const int FirstKb = static_cast<int>(SizeAt(1) / BytesPerKb);
      const int LastKb = static_cast<int>(SizeAt(Asked) / BytesPerKb) + 1;
      for (int Step = 0; Step <= 8; ++Step) {
        const int MaxKb = std::max(1, FirstKb + (LastKb - FirstKb) * Step / 8);
        SCOPED_TRACE(QStringLiteral("%1, asked %2, at most %3 KB")
                         .arg(QString::fromUtf8(Crop.Name))
                         .arg(Asked)
                         .arg(MaxKb)
                         .toStdString());
        const qint64 MaxBytes = MaxKb * BytesPerKb;
        int Expected = Asked;
        while (Expected > 0 && SizeAt(Expected) > MaxBytes) {
          --Expected;
        }
        if (Expected == 0) {
          EXPECT_THROW(FitCrop(Crop.Picture, Asked, 350, {0, MaxKb}), EKelError);
          continue;
        }
        const TFittedCrop Fitted = FitCrop(Crop.Picture, Asked, 350, {0, MaxKb});
        EXPECT_EQ(Fitted.Bytes, SizeAt(Fitted.Quality)) << "the file is the encode at its quality";
        EXPECT_LE(Fitted.Tries, 12) << "the bound on the encodes";
        if (Monotone) {
          EXPECT_EQ(Fitted.Quality, Expected);
        } else {
          EXPECT_LE(Fitted.Bytes, MaxBytes);
          if (Fitted.Quality < Asked) {
            EXPECT_GT(SizeAt(Fitted.Quality + 1), MaxBytes);
          }
        }
      }
    }
  }
}

TEST(FitCrop, NoQualityFittingIsAnErrorNamingTheLimit) {
  ASSERT_GT(BytesAt(1), 1 * BytesPerKb);
  try {
    FitCrop(IdCrop(), 90, 350, {0, 1});
    FAIL() << "a 358 x 441 portrait is larger than 1 KB even at quality 1";
  } catch (const EKelError &Error) {
    EXPECT_EQ(Error.Message(), QStringLiteral("照片在质量 1 时仍大于 1 KB"));
  }
}

TEST(FitCrop, TheFileKeepsItsDensity) {
  TFittedCrop Fitted = FitCrop(IdCrop(), 90, 300, {0, 20});
  QByteArray Bytes = Fitted.Jpeg.Encoded();
  QBuffer Buffer(&Bytes);
  QImageReader Reader(&Buffer, "jpeg");
  const QImage Read = Reader.read();
  ASSERT_FALSE(Read.isNull());
  EXPECT_EQ(Read.size(), QSize(358, 441));
  EXPECT_NEAR(Read.dotsPerMeterX() * 0.0254, 300, 0.5);
}

TEST(FitCrop, TheStatusLineNamesTheWindowTheQualityAndTheSize) {
  TFittedCrop Fitted;
  Fitted.Quality = 83;
  Fitted.Bytes = 48333; // 47.2 KB
  struct TCase {
    TSizeLimit Limit;
    bool BelowMinimum;
    const char16_t *Text;
  };
  const TCase Cases[] = {
      {{0, 50}, false, u"已按 50 KB 上限以质量 83 保存，47.2 KB"},
      {{20, 0}, false, u"已按 20 KB 下限以质量 83 保存，47.2 KB"},
      {{20, 50}, false, u"已按 20–50 KB 以质量 83 保存，47.2 KB"},
      {{100, 0}, true, u"已按 100 KB 下限以质量 83 保存，47.2 KB，文件小于下限"},
  };
  for (const TCase &Case : Cases) {
    Fitted.BelowMinimum = Case.BelowMinimum;
    EXPECT_EQ(FittedCropText(Fitted, Case.Limit), QString::fromUtf16(Case.Text));
  }
}

} // namespace
} // namespace quadrel
