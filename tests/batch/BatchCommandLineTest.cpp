// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchCommandLine.h"

#include "BatchConsole.h"
#include "SizePresets.h"

#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

class BatchCommandLine : public ::testing::Test {
protected:
  TCommandLine Parse(QStringList Arguments) {
    Arguments.replaceInStrings(QStringLiteral("DIR"), Folder.path());
    return ParseCommandLine(Arguments);
  }
  QTemporaryDir Folder;
};

TEST_F(BatchCommandLine, ABatchTakesItsSettingsFromTheOptions) {
  const TCommandLine Line =
      Parse({"--batch", "DIR", "--out", "/tmp/out", "--preset", "护照", "--quality=75", "--jobs",
             "3", "--name", "{n}", "--write-flagged", "--as-shown"});
  ASSERT_EQ(Line.Mode, TLaunchMode::Batch) << Line.Error.toStdString();
  const TBatchSettings &S = Line.Batch;
  EXPECT_EQ(S.InputFolder, Folder.path());
  EXPECT_EQ(S.OutputFolder, "/tmp/out");
  EXPECT_EQ(S.Width, 413);
  EXPECT_EQ(S.Height, 531);
  EXPECT_EQ(S.Dpi, 300);
  EXPECT_EQ(S.Rule, TPlacementRule::Icao);
  EXPECT_EQ(S.Quality, 75);
  EXPECT_EQ(S.Jobs, 3);
  EXPECT_EQ(S.NamePattern, "{n}");
  EXPECT_TRUE(S.WriteFlagged);
  EXPECT_TRUE(S.AsShown);
  EXPECT_FALSE(S.OverwriteOriginals);
}

TEST_F(BatchCommandLine, DefaultsAreTheIdCardAtQuality90OnEveryCore) {
  const TCommandLine Line = Parse({"--batch=DIR"});
  ASSERT_EQ(Line.Mode, TLaunchMode::Batch);
  const TSizePreset &IdCard = SizePresets().front();
  EXPECT_EQ(Line.Batch.Width, IdCard.Width);
  EXPECT_EQ(Line.Batch.Height, IdCard.Height);
  EXPECT_EQ(Line.Batch.Dpi, IdCard.Dpi);
  EXPECT_EQ(Line.Batch.Rule, IdCard.Rule);
  EXPECT_EQ(Line.Batch.Quality, 90);
  EXPECT_EQ(Line.Batch.Jobs, 0);
  EXPECT_TRUE(Line.Batch.OutputFolder.isEmpty());
  EXPECT_EQ(Line.Batch.NamePattern, "{name}");
}

TEST_F(BatchCommandLine, ASizeOfOnesOwnIsPlacedAndPrintedAsTheCustomPreset) {
  for (const char *Size : {"358x441", "358X441", "358×441", " 358 * 441 "}) {
    const TCommandLine Line = Parse({"--batch", "DIR", "--size", QString::fromUtf8(Size)});
    ASSERT_EQ(Line.Mode, TLaunchMode::Batch) << Size << ": " << Line.Error.toStdString();
    EXPECT_EQ(Line.Batch.Width, 358);
    EXPECT_EQ(Line.Batch.Height, 441);
    EXPECT_EQ(Line.Batch.Rule, SizePresets().back().Rule);
    EXPECT_EQ(Line.Batch.Dpi, 0);
  }
}

TEST_F(BatchCommandLine, ACheckTakesItsFolderAndTheStandardToHoldThePhotosTo) {
  const TCommandLine Line = Parse({"--check", "DIR", "--preset", "一寸", "--jobs", "2"});
  ASSERT_EQ(Line.Mode, TLaunchMode::Check) << Line.Error.toStdString();
  EXPECT_EQ(Line.CheckFolder, Folder.path());
  ASSERT_NE(Line.Batch.Preset, nullptr);
  EXPECT_EQ(Line.Batch.Preset->Name, u"一寸");
  EXPECT_EQ(Line.Batch.Jobs, 2);

  const TCommandLine Own = Parse({"--check=DIR", "--size", "300x400"});
  ASSERT_EQ(Own.Mode, TLaunchMode::Check) << Own.Error.toStdString();
  ASSERT_NE(Own.Batch.Preset, nullptr);
  EXPECT_EQ(Own.Batch.Preset, &SizePresets().back());
  EXPECT_EQ(QSize(Own.Batch.Width, Own.Batch.Height), QSize(300, 400));

  EXPECT_FALSE(Parse({"--batch", "DIR"}).Batch.Check);
  EXPECT_TRUE(Parse({"--batch", "DIR", "--with-check"}).Batch.Check);
}

TEST_F(BatchCommandLine, SizeWindowsMillimetresAndDensity) {
  const struct {
    QStringList Arguments;
    int Width, Height, Dpi, MinKb, MaxKb;
  } Cases[] = {
      {{"--max-kb", "50"}, 358, 441, 350, 0, 50},
      {{"--min-kb=20", "--max-kb", "200"}, 358, 441, 350, 20, 200},
      // 240,000 bytes, in the KB of 1024 bytes the limits count.
      {{"--preset", "美国"}, 600, 600, 300, 0, 234},
      {{"--preset", "学信网"}, 480, 640, 300, 0, 0},
      // Given limits win over the preset's, whatever the order.
      {{"--max-kb", "100", "--preset", "美国"}, 600, 600, 300, 0, 100},
      {{"--size", "35x45mm", "--dpi", "300"}, 413, 531, 300, 0, 0},
      {{"--dpi", "254", "--size", "35x45毫米"}, 350, 450, 254, 0, 0},
      {{"--size", "26x32mm"}, 307, 378, 300, 0, 0},
      {{"--size", "358x441", "--dpi", "350"}, 358, 441, 350, 0, 0},
      {{"--size", "35.5 x 45.5 mm", "--dpi", "100"}, 140, 179, 100, 0, 0},
  };
  for (const auto &C : Cases) {
    const TCommandLine Line = Parse(QStringList({"--batch", "DIR"}) + C.Arguments);
    SCOPED_TRACE(C.Arguments.join(u' ').toStdString());
    ASSERT_EQ(Line.Mode, TLaunchMode::Batch) << Line.Error.toStdString();
    EXPECT_EQ(Line.Batch.Width, C.Width);
    EXPECT_EQ(Line.Batch.Height, C.Height);
    EXPECT_EQ(Line.Batch.Dpi, C.Dpi);
    EXPECT_EQ(Line.Batch.Limit, (TSizeLimit{C.MinKb, C.MaxKb}));
  }
}

TEST_F(BatchCommandLine, SheetsOnAPaperOrMixed) {
  EXPECT_EQ(Parse({"--batch", "DIR"}).Batch.SheetPaper, nullptr) << "no sheets by default";
  const struct {
    QStringList Arguments;
    const char16_t *Paper;
    bool Mix;
  } Cases[] = {
      {{"--sheet", "6寸"}, u"6寸", false},
      {{"--sheet=a4"}, u"A4", false},
      {{"--sheet", "5寸", "--sheet-mix"}, u"5寸", true},
      {{"--sheet-mix"}, u"6寸", true},
  };
  for (const auto &C : Cases) {
    const TCommandLine Line = Parse(QStringList({"--batch", "DIR"}) + C.Arguments);
    SCOPED_TRACE(C.Arguments.join(u' ').toStdString());
    ASSERT_EQ(Line.Mode, TLaunchMode::Batch) << Line.Error.toStdString();
    ASSERT_NE(Line.Batch.SheetPaper, nullptr);
    EXPECT_EQ(Line.Batch.SheetPaper->Name, C.Paper);
    EXPECT_EQ(Line.Batch.SheetMix, C.Mix);
  }
  EXPECT_EQ(Parse({"--batch", "DIR", "--sheet", "7寸"}).Error,
            QStringLiteral("没有“7寸”这种相纸；可用的：6寸|5寸|A4"));
  EXPECT_EQ(Parse({"--sheet", "6寸"}).Error, QStringLiteral("--sheet 只能和 --batch 一起用"));
}

TEST_F(BatchCommandLine, ABackgroundIsKeptUnlessAColourIsNamed) {
  EXPECT_FALSE(Parse({"--batch", "DIR"}).Batch.Background);
  const struct {
    const char *Value;
    std::optional<QRgb> Colour;
  } Cases[] = {{"keep", std::nullopt}, {"white", 0xffffffff}, {"blue", 0xff438edb},
               {"red", 0xffff0000},    {"蓝色", 0xff438edb},  {"#0A0b0C", 0xff0a0b0c}};
  for (const auto &C : Cases) {
    const TCommandLine Line = Parse({"--batch", "DIR", "--background", C.Value});
    ASSERT_EQ(Line.Mode, TLaunchMode::Batch) << C.Value << Line.Error.toStdString();
    EXPECT_EQ(Line.Batch.Background, C.Colour) << C.Value;
  }
}

// A colour named by word takes the preset's own shade of it; a colour in hex is taken as given.
TEST_F(BatchCommandLine, AColourWordTakesThePresetsOwnShade) {
  const struct {
    const char *Preset, *Value;
    QRgb Colour;
  } Cases[] = {
      {"学信网", "blue", 0xff64c5ff},    {"学信网", "蓝色", 0xff64c5ff},
      {"学信网", "#438EDB", 0xff438edb}, {"学信网", "red", 0xffff0000},
      {"一寸", "blue", 0xff438edb},      {"居民身份证", "white", 0xffffffff},
  };
  for (const auto &C : Cases) {
    const TCommandLine Line =
        Parse({"--batch", "DIR", "--background", C.Value, "--preset", C.Preset});
    ASSERT_EQ(Line.Mode, TLaunchMode::Batch) << C.Value << Line.Error.toStdString();
    EXPECT_EQ(Line.Batch.Background, C.Colour) << C.Preset << ' ' << C.Value;
  }
}

TEST_F(BatchCommandLine, WrongArgumentsSayWhatIsWrong) {
  const struct {
    QStringList Arguments;
    const char *Error;
  } Cases[] = {
      {{"--batch"}, "--batch 后面缺少值"},
      {{"--batch", "DIR/missing"}, "照片文件夹不存在："},
      {{"--batch", "DIR", "--size", "358"}, "--size 要写成 宽x高"},
      {{"--batch", "DIR", "--size", "0x441"}, "--size 的宽和高必须在 1 到 16384 像素之间"},
      {{"--batch", "DIR", "--size", "99999999999x2"}, "--size 的宽和高必须在 1 到 16384 像素之间"},
      {{"--batch", "DIR", "--preset", "护照照片"},
       "没有“护照照片”这个规格；可用的规格：居民身份证"},
      {{"--batch", "DIR", "--preset", "寸"}, "没有“寸”这个规格"},
      {{"--batch", "DIR", "--quality", "0"}, "--quality 必须是 1 到 100 之间的整数，不能是“0”"},
      {{"--batch", "DIR", "--quality", "high"}, "--quality 必须是 1 到 100 之间的整数"},
      {{"--batch", "DIR", "--jobs", "-2"}, "--jobs 必须是 1 到 256 之间的整数"},
      {{"--batch", "DIR", "--name", "photo"}, "{name}"},
      {{"--batch", "DIR", "--size", "10x10", "--preset", "一寸"}, "--size 和 --preset 只能给一个"},
      {{"--batch", "DIR", "--overwrite", "--out", "/tmp"}, "不能和 --out 或 --name 一起用"},
      {{"--batch", "DIR", "--write-flagged=yes"}, "--write-flagged 后面不带值"},
      {{"--batch", "DIR", "--bogus"}, "不认识的选项：--bogus"},
      {{"--batch", "DIR", "--background", "green"},
       "--background 只能是 keep、white、blue、red、白色、蓝色、红色 或 #RRGGBB，不能是“green”"},
      {{"--batch", "DIR", "--background=#12345"}, "不能是“#12345”"},
      {{"--batch", "DIR", "--background"}, "--background 后面缺少值"},
      {{"--background", "blue"}, "--background 只能和 --batch 一起用"},
      {{"--batch", "DIR", "extra"}, "多余的参数：extra"},
      {{"--batch", "DIR", "--", "--out"}, "多余的参数：--out"},
      {{"--batch", "DIR", "--max-kb", "0"}, "--max-kb 必须是 1 到 1048576 之间的整数"},
      {{"--batch", "DIR", "--min-kb", "big"}, "--min-kb 必须是 1 到 1048576 之间的整数"},
      {{"--batch", "DIR", "--min-kb", "60", "--max-kb", "50"}, "--min-kb 不能大于 --max-kb"},
      {{"--batch", "DIR", "--dpi", "0"}, "--dpi 必须是 1 到 65535 之间的整数"},
      {{"--batch", "DIR", "--size", "0x45mm"}, "--size 的宽和高必须在 1 到 16384 像素之间"},
      {{"--max-kb", "50"}, "--max-kb 只能和 --batch 一起用"},
      {{"--out", "DIR"}, "--out 只能和 --batch 一起用"},
      {{"--write-flagged", "DIR"}, "--write-flagged 只能和 --batch 一起用"},
      {{"--with-check"}, "--with-check 只能和 --batch 一起用"},
      {{"--check"}, "--check 后面缺少值"},
      {{"--check", "DIR/missing"}, "照片文件夹不存在："},
      {{"--check", "DIR", "--batch", "DIR"}, "--batch 和 --check 只能给一个"},
      {{"--check", "DIR", "--quality", "80"}, "--quality 不能和 --check 一起用"},
      {{"--check", "DIR", "--with-check"}, "--with-check 不能和 --check 一起用"},
      {{"--check", "DIR", "--size", "10x10", "--preset", "一寸"}, "--size 和 --preset 只能给一个"},
      {{"--check", "DIR", "--preset", "寸"}, "没有“寸”这个规格"},
      {{"--check", "DIR", "extra"}, "多余的参数：extra"},
      {{"--check", "DIR", "--bogus"}, "不认识的选项：--bogus"},
  };
  for (const auto &C : Cases) {
    const TCommandLine Line = Parse(C.Arguments);
    SCOPED_TRACE(C.Arguments.join(u' ').toStdString());
    EXPECT_EQ(Line.Mode, TLaunchMode::Error);
    EXPECT_TRUE(Line.Error.contains(QString::fromUtf8(C.Error).replace("DIR", Folder.path())))
        << Line.Error.toStdString();
  }
}

TEST_F(BatchCommandLine, HelpAndVersionWinAndEverythingElseOpensTheWindow) {
  EXPECT_EQ(Parse({"--help"}).Mode, TLaunchMode::Help);
  EXPECT_EQ(Parse({"-h", "--batch"}).Mode, TLaunchMode::Help);
  EXPECT_EQ(Parse({"--batch", "DIR", "--version"}).Mode, TLaunchMode::Version);
  EXPECT_EQ(VersionText(), QStringLiteral("Quadrel " QUADREL_VERSION));

  const TCommandLine None = Parse({});
  EXPECT_EQ(None.Mode, TLaunchMode::Window);
  EXPECT_TRUE(None.Positional.isEmpty());
  // The folder or photo to open is kept for the window; Qt's own options are not among them.
  const TCommandLine Open = Parse({"-platform", "offscreen", "DIR/a.jpg", "--style=fusion",
                                   "-reverse", "--qwindowtitle", "T", "--", "-odd.jpg"});
  EXPECT_EQ(Open.Mode, TLaunchMode::Window);
  EXPECT_EQ(Open.Positional, QStringList({Folder.path() + "/a.jpg", "-odd.jpg"}));
  EXPECT_EQ(Parse({"--batch", "DIR", "-platform", "offscreen"}).Error,
            QStringLiteral("不认识的选项：-platform"));
}

TEST_F(BatchCommandLine, TheCameraOptionsOpenTheWindowOnASourceTakenWhole) {
  const QString Source = QStringLiteral("multifilesrc location=f/%03d.jpg loop=true ! jpegdec");
  const TCommandLine Booth = Parse({"DIR", "--camera", Source, "--auto-capture"});
  EXPECT_EQ(Booth.Mode, TLaunchMode::Window) << Booth.Error.toStdString();
  EXPECT_EQ(Booth.Camera, Source);
  EXPECT_TRUE(Booth.AutoCapture);
  EXPECT_EQ(Booth.Positional, QStringList({Folder.path()}));
  EXPECT_EQ(Parse({"--camera=/dev/video2"}).Camera, "/dev/video2");
  const TCommandLine Plain = Parse({"DIR"});
  EXPECT_TRUE(Plain.Camera.isEmpty());
  EXPECT_FALSE(Plain.AutoCapture);

  EXPECT_EQ(Parse({"--camera"}).Error, QStringLiteral("--camera 后面要写视频源，例如 /dev/video0"));
  EXPECT_EQ(Parse({"--camera="}).Mode, TLaunchMode::Error);
  EXPECT_EQ(Parse({"--batch", "DIR", "--camera", "/dev/video0"}).Error,
            QStringLiteral("--camera 只能在打开窗口时用"));
  EXPECT_EQ(Parse({"--check", "DIR", "--auto-capture"}).Error,
            QStringLiteral("--auto-capture 只能在打开窗口时用"));
}

TEST(BatchUsage, NamesEveryOptionAndTheExitStatuses) {
  const QString Usage = UsageText();
  for (const char *Option :
       {"--batch",     "--out",           "--preset",      "--size",      "--quality",    "--jobs",
        "--name",      "--write-flagged", "--as-shown",    "--overwrite", "--with-check", "--check",
        "--help",      "--version",       "--max-kb",      "--min-kb",    "--dpi",        "--sheet",
        "--sheet-mix", "--camera",        "--auto-capture"}) {
    EXPECT_TRUE(Usage.contains(QString::fromLatin1(Option))) << Option;
  }
  for (const TSizePreset &Preset : SizePresets()) {
    EXPECT_TRUE(Usage.contains(Preset.Name.toString()));
  }
  EXPECT_TRUE(Usage.contains(QStringLiteral("退出状态：0")));
  EXPECT_TRUE(Usage.contains(QStringLiteral("1 KB = 1024 字节")));
}

TEST(BatchConsole, TheProgressLineCountsRateTimeLeftAndPhoto) {
  EXPECT_EQ(ProgressLine({0, 40, QStringLiteral("/p/a.jpg"), 0.5}), QStringLiteral("0/40  a.jpg"));
  EXPECT_EQ(ProgressLine({10, 40, QStringLiteral("/p/IMG_1.jpg"), 4.0}),
            QStringLiteral("10/40  2.5 张/秒  还要 12 秒  IMG_1.jpg"));
}

} // namespace
} // namespace quadrel
