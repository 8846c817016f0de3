// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhotoCheck.h"

#include "IdPhotoFixtures.h"
#include "PhotoMeasures.h"
#include "QtPoolWatch.h"
#include "jpegfixtures.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

using test::Preset;

class PhotoCheckTest : public ::testing::Test {
protected:
  // The landmark model takes a second or two to load: once for all the tests of a process.
  static void SetUpTestSuite() { Models = std::make_shared<TFaceModels>(); }
  static void TearDownTestSuite() { Models.reset(); }

  static std::shared_ptr<TFaceModels> Models;
  QTemporaryDir Folder;
  test::TIdPhotoMaker Maker{Folder.path(), Models};
  TPhotoChecker Checker{Models};
};

std::shared_ptr<TFaceModels> PhotoCheckTest::Models;

// Every item, for a failure's message.
std::string Listing(const TCheckReport &Report) {
  QString Text = Report.Error;
  for (const TCheckItem &Item : Report.Items) {
    Text += QStringLiteral("\n  %1: %2 (%3) %4")
                .arg(Item.Name, Item.Measured, Item.Required,
                     Item.Passed ? QStringLiteral("pass") : QStringLiteral("FAIL"));
  }
  return Text.toStdString();
}

const TCheckItem *Item(const TCheckReport &Report, const QString &Name) {
  for (const TCheckItem &Each : Report.Items) {
    if (Each.Name == Name) {
      return &Each;
    }
  }
  return nullptr;
}

struct TSpoilt {
  const char *Name;
  std::function<QString(test::TIdPhotoMaker &)> Make; // the photo's file
  std::function<void(TCheckRules &)> Rules;           // changed from 居民身份证's
  QStringList Failed;
};

// The batch checks photos on the budget's threads: a large photo's sharpness is measured on a
// scaled copy, which must not spread over Qt's pool beside them.
TEST(PhotoCheckOnWorkers, TheSharpnessScaleTakesNoThreadsOfQtsPool) {
  QImage Big(2400, 3200, QImage::Format_RGB32);
  Big.fill(Qt::gray);
  double Sharpness = -1;
  EXPECT_LE(test::MostQtPoolThreadsDuring(
                [&] { Sharpness = LaplacianVariance(Big, Big.rect(), Big.width() / 2.0); }),
            1);
  EXPECT_GE(Sharpness, 0);
}

TEST_F(PhotoCheckTest, EachSpoiltPhotoFailsItsOwnItem) {
  const TSizePreset &Id = Preset(u"居民身份证");
  const auto Astronaut = [&Id](test::TIdPhotoMaker &M) { return M.Crop(test::Astronaut(), 4, Id); };
  const auto Same = [](TCheckRules &) {};
  const TSpoilt Cases[] = {
      {"as made", [&](auto &M) { return M.Save("ok.jpg", Astronaut(M), Id.Dpi); }, Same, {}},
      {"wrong size",
       [&](auto &M) {
         return M.Save(
             "small.jpg",
             Astronaut(M).scaled(300, 370, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
             Id.Dpi);
       },
       Same,
       {QStringLiteral("像素尺寸")}},
      {"wrong density",
       [&](auto &M) { return M.Save("300dpi.jpg", Astronaut(M), 300); },
       Same,
       {QStringLiteral("分辨率")}},
      {"no density",
       [&](auto &M) { return M.Save("nodpi.jpg", Astronaut(M), 0); },
       Same,
       {QStringLiteral("分辨率")}},
      {"grey backdrop for a white preset",
       [&](auto &M) { return M.Save("grey.jpg", Astronaut(M), Id.Dpi); },
       [](TCheckRules &R) { R.Background = qRgb(255, 255, 255); },
       {QStringLiteral("背景颜色")}},
      {"white backdrop for a white preset",
       [&](auto &M) {
         return M.Save("white.jpg", test::Repainted(Astronaut(M), qRgb(250, 250, 250)), Id.Dpi);
       },
       [](TCheckRules &R) { R.Background = qRgb(255, 255, 255); },
       {}},
      {"over the file size",
       [&](auto &M) { return M.Save("large.jpg", Astronaut(M), Id.Dpi); },
       [](TCheckRules &R) { R.MaxBytes = 10 * 1024; },
       {QStringLiteral("文件大小")}},
      {"head 20 % too small",
       [&](auto &M) {
         return M.Save("smallhead.jpg", M.SmallerHead(test::Astronaut(), 4, Id, 0.8), Id.Dpi);
       },
       Same,
       {QStringLiteral("脸宽")}},
      {"10 degree roll",
       [&](auto &M) { return M.Save("roll.jpg", M.Rolled(test::Astronaut(), 4, Id, 10), Id.Dpi); },
       Same,
       {QStringLiteral("头部倾斜")}},
      {"under-exposed",
       [&](auto &M) { return M.Save("dark.jpg", test::Lit(Astronaut(M), 0.45), Id.Dpi); },
       Same,
       {QStringLiteral("脸部亮度")}},
      {"over-exposed",
       [&](auto &M) { return M.Save("bright.jpg", test::Lit(Astronaut(M), 1.6), Id.Dpi); },
       Same,
       {QStringLiteral("脸部亮度"), QStringLiteral("脸部过暗过亮")}},
      {"blurred",
       [&](auto &M) { return M.Save("blurred.jpg", test::Blurred(Astronaut(M), 2.0), Id.Dpi); },
       Same,
       {QStringLiteral("清晰度")}},
      {"two faces",
       [&](auto &M) { return M.Save("two.jpg", test::Twice(Astronaut(M)), Id.Dpi); },
       [&Id](TCheckRules &R) {
         R.Width = 2 * Id.Width;
         R.Rule = TPlacementRule::Head;
       },
       // The ID card's head is far more of the height than the studio sizes want.
       {QStringLiteral("人脸数"), QStringLiteral("头部高度")}},
  };
  for (const TSpoilt &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCheckRules Rules = CheckRulesOf(Id, 0, 0);
    Rules.Background.reset();
    Case.Rules(Rules);
    const TCheckReport Report = Checker.Check(Case.Make(Maker), Rules);
    EXPECT_TRUE(Report.Error.isEmpty()) << Listing(Report);
    EXPECT_EQ(Report.FailedNames(), Case.Failed) << Listing(Report);
  }
}

// The backdrop painted as the preset asks, as a studio's or a backdrop replacement's would be.
TEST_F(PhotoCheckTest, PortraitsPassEveryPresetTheyAreMadeFor) {
  for (const QStringView Name :
       {u"居民身份证", u"一寸", u"二寸", u"二寸 (35 × 53)", u"护照", u"美国签证", u"学信网"}) {
    const TSizePreset &Made = Preset(Name);
    SCOPED_TRACE(Made.Name.toString().toStdString());
    QImage Crop = Maker.Crop(test::Astronaut(), 4, Made);
    if (Made.Background) {
      Crop = test::Repainted(
          Crop, qRgb(Made.Background->Red, Made.Background->Green, Made.Background->Blue));
    }
    const QString Photo = Maker.Save("id.jpg", Crop, Made.Dpi);
    const TCheckReport Report = Checker.Check(Photo, CheckRulesOf(Made, 0, 0));
    EXPECT_TRUE(Report.Passed()) << Listing(Report);
    // The geometry of its rule is among what was checked.
    EXPECT_GE(Report.Items.size(), 9u) << Listing(Report);
  }
}

// Her cap meets the flag: no hair top to measure, and the check says so rather than passing.
TEST_F(PhotoCheckTest, AFlagBehindTheHeadIsNoPlainBackdropAndHidesTheHairTop) {
  const TSizePreset &Id = Preset(u"居民身份证");
  const QString Photo = Maker.Save("grace.jpg", Maker.Crop(test::GraceHopper(), 3, Id), Id.Dpi);
  TCheckRules Rules = CheckRulesOf(Id, 0, 0);
  Rules.Background.reset();
  const TCheckReport Report = Checker.Check(Photo, Rules);
  EXPECT_EQ(Report.FailedNames(),
            QStringList({QStringLiteral("背景均匀"), QStringLiteral("头顶距上边")}))
      << Listing(Report);
  const TCheckItem *Hair = Item(Report, QStringLiteral("头顶距上边"));
  ASSERT_NE(Hair, nullptr);
  EXPECT_EQ(Hair->Measured, QStringLiteral("未能测量（头顶被帽子或头发遮住）"));
}

TEST_F(PhotoCheckTest, WithoutAFaceEveryFaceItemIsThereAndUnmeasured) {
  const TSizePreset &Custom = SizePresets().back();
  const TCheckReport Report = Checker.Check(
      QStringLiteral(QUADREL_TEST_DATA "/portraits/chelsea.jpg"), CheckRulesOf(Custom, 451, 300));
  QStringList Names;
  for (const TCheckItem &Item : Report.Items) {
    Names.append(Item.Name);
  }
  EXPECT_EQ(Names, QStringList({"像素尺寸", "人脸数", "背景颜色", "背景均匀", "头部高度",
                                "头部倾斜", "脸部亮度", "脸部过暗过亮", "清晰度"}))
      << Listing(Report);
  // What rests on the face, after the photo's own four.
  for (std::size_t I = 4; I < Report.Items.size(); ++I) {
    const TCheckItem &Each = Report.Items[I];
    EXPECT_EQ(Each.Measured, QStringLiteral("未能测量（未找到人脸）")) << Listing(Report);
    EXPECT_FALSE(Each.Passed);
  }
  EXPECT_TRUE(Report.FailedNames().contains(QStringLiteral("人脸数"))) << Listing(Report);
}

// A frame past the photo's edge leaves white padding: the check fails it with its share and
// measures the backdrop on the photo's pixels only.
TEST_F(PhotoCheckTest, PaddingFailsWithItsShareAndIsNeverBackdrop) {
  const TSizePreset &Us = Preset(u"美国签证");
  const QImage Crop = Maker.Crop(test::Astronaut(), 4, Us);
  const QString Plain = Maker.Save("plain.jpg", Crop, Us.Dpi);
  QImage Padded = Crop.convertToFormat(QImage::Format_RGB32);
  const int Kept = Crop.width() * 73 / 100;
  for (int Y = 0; Y < Padded.height(); ++Y) {
    for (int X = Kept; X < Padded.width(); ++X) {
      Padded.setPixel(X, Y, qRgb(255, 255, 255));
    }
  }
  const QString File = Maker.Save("padded.jpg", Padded, Us.Dpi);
  TCheckRules Rules = CheckRulesOf(Us, 0, 0);
  const QRect Inside(0, 0, Kept, Crop.height());
  const TCheckReport Report = Checker.Check(File, Rules, Inside);
  const TCheckItem *Padding = Item(Report, QStringLiteral("取景框超出照片"));
  ASSERT_NE(Padding, nullptr) << Listing(Report);
  EXPECT_FALSE(Padding->Passed);
  EXPECT_EQ(Padding->Measured, QStringLiteral("空白占 27.0 %"));
  EXPECT_FALSE(Report.Passed());
  // The backdrop as the photo's own pixels show it, not lightened by the padding: further from
  // white than when the padding counts.
  const TCheckReport Counted = Checker.Check(File, Rules);
  const auto Distance = [](const TCheckReport &Of) {
    const TCheckItem *Colour = Item(Of, QStringLiteral("背景颜色"));
    const QString Text = Colour == nullptr ? QString() : Colour->Measured;
    return Text.section(QStringLiteral("ΔE00 "), 1).chopped(1).toDouble();
  };
  EXPECT_GT(Distance(Report), Distance(Counted) + 1.0) << Listing(Report) << Listing(Counted);
  const TCheckReport Whole = Checker.Check(Plain, Rules, QRect(QPoint(0, 0), Crop.size()));
  EXPECT_EQ(Item(Whole, QStringLiteral("取景框超出照片")), nullptr) << "no padding, no item";
  // Without knowing where the photo ends, the white counts as backdrop, as a file's check must.
  EXPECT_EQ(Item(Counted, QStringLiteral("取景框超出照片")), nullptr);
}

TEST_F(PhotoCheckTest, ASizeWindowTakesLargerPhotosOfTheSameAspectOnly) {
  const TCheckRules Us = CheckRulesOf(Preset(u"美国签证"), 0, 0);
  const struct {
    QSize Size;
    bool Passed;
  } Cases[] = {
      {{600, 600}, true},  {{900, 900}, true},    {{1200, 1200}, true},
      {{599, 599}, false}, {{1201, 1201}, false}, {{600, 601}, false},
  };
  for (const auto &Case : Cases) {
    const QString Path = Folder.filePath(QStringLiteral("%1.jpg").arg(Case.Size.width()));
    ASSERT_TRUE(test::WriteFile(
        Path, test::EncodeJpeg(test::Quadrants(Case.Size.width(), Case.Size.height()),
                               test::TJpegKind::Baseline)));
    const TCheckReport Report = Checker.Check(Path, Us);
    const TCheckItem *Size = Item(Report, QStringLiteral("像素尺寸"));
    ASSERT_NE(Size, nullptr) << Listing(Report);
    EXPECT_EQ(Size->Passed, Case.Passed) << Size->Measured.toStdString();
  }
}

TEST_F(PhotoCheckTest, UnreadablePhotosGiveAnErrorAndNoItems) {
  QTemporaryDir Dir;
  const QImage Small = test::Quadrants(64, 64);
  const QByteArray Jpeg = test::EncodeJpeg(Small, test::TJpegKind::Baseline);
  const struct {
    const char *Name;
    QByteArray Data;
  } Cases[] = {
      {"empty", QByteArray()},
      {"cut short", Jpeg.left(Jpeg.size() / 2)},
      {"not a JPEG", QByteArray("GIF89a not a photo")},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QString Path = Dir.filePath(QString::fromLatin1(Case.Name) + QStringLiteral(".jpg"));
    ASSERT_TRUE(test::WriteFile(Path, Case.Data));
    const TCheckReport Report = Checker.Check(Path, CheckRulesOf(Preset(u"一寸"), 0, 0));
    EXPECT_FALSE(Report.Error.isEmpty());
    EXPECT_TRUE(Report.Items.empty()) << Listing(Report);
    EXPECT_FALSE(Report.Passed());
  }
  EXPECT_FALSE(Checker.Check(Dir.filePath("missing.jpg"), {}).Error.isEmpty());
}

} // namespace
} // namespace quadrel
