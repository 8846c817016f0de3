// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRun.h"

#include "BatchFixtures.h"
#include "CropEngine.h"
#include "IdPhotoFixtures.h"
#include "PortraitFixtures.h"
#include "StatusText.h"
#include "jpegfixtures.h"
#include "kelerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace quadrel {
namespace {

// RFC 4180, as far as the report uses it.
std::vector<QStringList> ParseCsv(const QString &Text) {
  std::vector<QStringList> Rows;
  QStringList Row;
  QString Field;
  bool Quoted = false;
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const QChar C = Text[I];
    if (Quoted) {
      if (C == u'"' && I + 1 < Text.size() && Text[I + 1] == u'"') {
        Field += u'"';
        ++I;
      } else if (C == u'"') {
        Quoted = false;
      } else {
        Field += C;
      }
    } else if (C == u'"') {
      Quoted = true;
    } else if (C == u',') {
      Row.append(Field);
      Field.clear();
    } else if (C == u'\n') {
      Row.append(Field);
      Rows.push_back(Row);
      Row.clear();
      Field.clear();
    } else if (C != u'\r') {
      Field += C;
    }
  }
  return Rows;
}

QStringList FilesIn(const QString &Folder) {
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class BatchRun : public ::testing::Test {
protected:
  // The landmark model takes a second or two to load: once for all the tests of a process.
  static void SetUpTestSuite() { Models = std::make_shared<TFaceModels>(); }
  static void TearDownTestSuite() { Models.reset(); }

  void SetUp() override {
    ASSERT_TRUE(Input.isValid());
    Settings.InputFolder = Input.path();
    ApplyPreset(Settings, SizePresets().front());
    Settings.Quality = 88;
  }

  TBatchReport Run(const TBatchRun::TProgressFn &Progress = {}) {
    TBatchRun Batch(Settings, Models);
    return Batch.Run(Progress);
  }

  const TPhotoResult &Result(const TBatchReport &Report, const QString &Photo) {
    for (const TPhotoResult &R : Report.Photos) {
      if (R.FileName == Photo) {
        return R;
      }
    }
    ADD_FAILURE() << "no result for " << Photo.toStdString();
    return Report.Photos.front();
  }

  // The crop's file is what the engine makes of the reported placement, at the preset's size,
  // and the placement keeps the preset's rule.
  void ExpectWrittenByTheRule(const TPhotoResult &R) {
    SCOPED_TRACE(R.FileName.toStdString());
    ASSERT_EQ(R.Outcome, TPhotoOutcome::Written) << R.Error.toStdString();
    const TFrameResult &P = R.Placement;
    EXPECT_EQ(QImageReader(R.OutputFile).size(), QSize(Settings.Width, Settings.Height));
    const QSize Photo = QImageReader(R.FileName).size();
    EXPECT_TRUE(test::KeepsRule(Settings.Rule, P.Face, Photo.width(), Photo.height(),
                                Settings.Width, Settings.Height, P.Zoom, P.FrameLeft, P.FrameTop));
    const TRenderedCrop Crop = RenderCrop(
        {R.FileName,
         P.Zoom,
         {P.FrameLeft, P.FrameTop, P.FrameLeft + Settings.Width, P.FrameTop + Settings.Height},
         Settings.Width,
         Settings.Height});
    const QString Expected = Other.filePath(QStringLiteral("expected.jpg"));
    SaveCrop(Crop.Crop.Picture, Settings.Quality, Settings.Dpi, Expected, nullptr);
    EXPECT_TRUE(test::ReadFile(R.OutputFile) == test::ReadFile(Expected))
        << "not the engine's crop";
  }

  static std::shared_ptr<TFaceModels> Models;
  QTemporaryDir Input;
  QTemporaryDir Other;
  TBatchSettings Settings;
};

std::shared_ptr<TFaceModels> BatchRun::Models;

TEST_F(BatchRun, WritesThePortraitsThatKeepTheRuleAndListsTheRest) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  Settings.Jobs = 3;
  const TBatchReport Report = Run();
  const QString Out = Input.filePath(QStringLiteral("证件照"));
  EXPECT_EQ(Report.OutputFolder, Out);
  ASSERT_EQ(Report.Photos.size(), 7U);
  EXPECT_EQ(Report.Photos.front().FileName, Photos.AstronautBig) << "in the order of the names";
  EXPECT_EQ(Report.Photos.back().FileName, Photos.TwoFaces);

  ExpectWrittenByTheRule(Result(Report, Photos.AstronautBig));
  ExpectWrittenByTheRule(Result(Report, Photos.GraceBig));
  const struct {
    QString Photo;
    TFrameFlags Flag;
  } FlaggedCases[] = {{Photos.AstronautSmall, afPhotoTooSmall},
                      {Photos.Cat, afNoFace},
                      {Photos.TwoFaces, afSeveralFaces}};
  for (const auto &C : FlaggedCases) {
    const TPhotoResult &R = Result(Report, C.Photo);
    EXPECT_EQ(R.Outcome, TPhotoOutcome::Flagged) << C.Photo.toStdString();
    EXPECT_NE(R.Placement.Flags & C.Flag, 0U) << C.Photo.toStdString();
    EXPECT_FALSE(QFile::exists(R.OutputFile)) << C.Photo.toStdString();
  }
  // Failures carry the file's own message, as the framing engine words it.
  TAutoFramer Framer(Models);
  for (const QString &Photo : {Photos.Broken, Photos.NotJpeg}) {
    const TPhotoResult &R = Result(Report, Photo);
    EXPECT_EQ(R.Outcome, TPhotoOutcome::Failed) << Photo.toStdString();
    EXPECT_FALSE(R.Error.isEmpty());
    EXPECT_EQ(R.Error, Framer.Place(Photo, 358, 441, TPlacementRule::Ga461).Error);
  }

  EXPECT_EQ(Report.Count(TPhotoOutcome::Written), 2);
  EXPECT_EQ(Report.Count(TPhotoOutcome::Flagged), 3);
  EXPECT_EQ(Report.Count(TPhotoOutcome::Failed), 2);
  EXPECT_EQ(Report.CountFlag(afNoFace), 1);
  EXPECT_FALSE(Report.AllWritten());
  EXPECT_FALSE(Report.Cancelled);
  EXPECT_EQ(Report.FlaggedPhotos(),
            QStringList({Photos.AstronautSmall, Photos.Cat, Photos.TwoFaces}));
  const QString Summary = SummaryText(Report);
  EXPECT_TRUE(Summary.contains(QStringLiteral("已写出 2 张，待检查 3 张，失败 2 张")))
      << Summary.toStdString();
  EXPECT_TRUE(Summary.contains(QStringLiteral("失败：not-a-jpeg.jpg："))) << Summary.toStdString();
  EXPECT_EQ(FilesIn(Out), QStringList({"astronaut-big.jpg", "grace-big.jpg", "报告.csv"}))
      << "nothing else: no temporaries";
  EXPECT_TRUE(FilesIn(Input.path()).size() == 7) << "the photos are untouched";
}

// Each photo is decoded once for its placement and its crop where the crop's scale was guessed
// right, and again where not: either way the file is the engine's crop of the placement.
// 报告.csv, 检查报告.csv and the mixed sheets all take the photos in this order.
TEST_F(BatchRun, PhotosAreTakenInTheOrderPeopleCount) {
  for (const char *Name : {"10.jpg", "2.jpg", "1.jpg", "照片10.jpg", "照片9.jpg", "notes.txt"}) {
    ASSERT_TRUE(test::WriteFile(Input.filePath(QString::fromUtf8(Name)), "x"));
  }
  QStringList Names;
  for (const QString &Photo : BatchPhotos(Input.path())) {
    Names << QFileInfo(Photo).fileName();
  }
  EXPECT_EQ(Names, QStringList({"1.jpg", "2.jpg", "10.jpg", "照片9.jpg", "照片10.jpg"}));
}

TEST_F(BatchRun, EveryPresetWritesTheEnginesCropOfItsPlacement) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  for (const TSizePreset &Preset : SizePresets()) {
    if (Preset.MinKb > 0 || Preset.MaxKb > 0) {
      continue; // a file-size window picks its own quality
    }
    SCOPED_TRACE(Preset.Name.toString().toStdString());
    ApplyPreset(Settings, Preset);
    Settings.Quality = 88;
    Settings.OutputFolder = Other.filePath(QStringLiteral("out"));
    const TBatchReport Report = Run();
    ExpectWrittenByTheRule(Result(Report, Photos.AstronautBig));
    ExpectWrittenByTheRule(Result(Report, Photos.GraceBig));
    QDir(Settings.OutputFolder).removeRecursively();
  }
}

TEST_F(BatchRun, TheReportHasARowPerPhotoThatMatchesItsResult) {
  test::WriteBatchPhotos(Input.path());
  const TBatchReport Report = Run();
  ASSERT_EQ(Report.CsvFile, Input.filePath(QStringLiteral("证件照/报告.csv")));
  const std::vector<QStringList> Rows = ParseCsv(QString::fromUtf8(test::ReadFile(Report.CsvFile)));
  ASSERT_EQ(Rows.size(), 1 + Report.Photos.size());
  EXPECT_EQ(Rows[0], QStringList({"文件", "结果", "缩放比例", "取景框左", "取景框上", "脸宽",
                                  "标记", "输出文件", "错误"}));
  const std::map<TPhotoOutcome, QString> Names = {{TPhotoOutcome::Written, "已写出"},
                                                  {TPhotoOutcome::Flagged, "待检查"},
                                                  {TPhotoOutcome::Failed, "失败"}};
  for (std::size_t I = 0; I < Report.Photos.size(); ++I) {
    const TPhotoResult &R = Report.Photos[I];
    const QStringList &Row = Rows[I + 1];
    SCOPED_TRACE(R.FileName.toStdString());
    ASSERT_EQ(Row.size(), 9);
    EXPECT_EQ(Row[0], QFileInfo(R.FileName).fileName());
    EXPECT_EQ(Row[1], Names.at(R.Outcome));
    const TFrameResult &P = R.Placement;
    if (P.Placed) {
      EXPECT_EQ(Row[2].toInt(), P.Zoom);
      EXPECT_EQ(Row[3].toInt(), P.FrameLeft);
      EXPECT_EQ(Row[4].toInt(), P.FrameTop);
      EXPECT_NEAR(Row[5].toDouble(), R.FaceWidth, 0.05);
      EXPECT_GT(R.FaceWidth, 0);
    } else {
      EXPECT_TRUE(Row[2].isEmpty() && Row[3].isEmpty() && Row[4].isEmpty() && Row[5].isEmpty());
    }
    EXPECT_EQ(Row[6], P.Flags != 0 ? StatusText(P) : QString());
    EXPECT_EQ(Row[7],
              R.Outcome == TPhotoOutcome::Written ? QFileInfo(R.OutputFile).fileName() : QString());
    EXPECT_EQ(Row[8], R.Error);
  }
  // GA 461 wants the face 207 px wide, give or take 14.
  const TPhotoResult &Big = Report.Photos.front();
  EXPECT_NEAR(Big.FaceWidth, 207, 14);
}

// One face measurement: the width the report gives is the width the check judged.
TEST_F(BatchRun, TheReportAndTheCheckGiveOneFaceWidth) {
  test::WriteCopies(Input.path(), 2);
  ApplyPreset(Settings, test::Preset(u"居民身份证"));
  Settings.Check = true;
  const TBatchReport Report = Run();
  int Compared = 0;
  for (const TPhotoResult &Photo : Report.Photos) {
    SCOPED_TRACE(Photo.FileName.toStdString());
    ASSERT_TRUE(Photo.Check.has_value());
    for (const TCheckItem &Item : Photo.Check->Items) {
      if (Item.Name == u"脸宽") {
        const double Checked = Item.Measured.section(u' ', 0, 0).toDouble();
        EXPECT_NEAR(Checked, Photo.FaceWidth, 0.02 * Photo.FaceWidth)
            << Item.Measured.toStdString();
        ++Compared;
      }
    }
  }
  EXPECT_EQ(Compared, 2);
}

// 学信网's own blue, put on by the batch, meets 学信网's backdrop rule in the batch's check.
TEST_F(BatchRun, ThePresetsOwnBlueMeetsItsOwnCheck) {
  const QImage Photo = test::ReadPhoto(test::Astronaut().Path);
  const QString Astronaut = Input.filePath(QStringLiteral("astronaut.jpg"));
  ASSERT_TRUE(test::WriteFile(Astronaut, test::Jpeg(Photo.scaled(Photo.size() * 2))));
  ApplyPreset(Settings, test::Preset(u"学信网"));
  Settings.Background = PresetShade(*Settings.Preset, u"蓝色");
  ASSERT_EQ(Settings.Background, 0xff64c5ffu);
  Settings.Check = true;
  Settings.WriteFlagged = true; // the photo is smaller than 学信网's head asks

  const TBatchReport Report = Run();
  const TPhotoResult &Written = Result(Report, Astronaut);
  ASSERT_TRUE(Written.Check.has_value())
      << Written.Background.toStdString() << Written.Placement.Flags;
  EXPECT_FALSE(Written.Check->FailedNames().contains(QStringLiteral("背景颜色")))
      << Written.Check->FailedNames().join(u',').toStdString();
  EXPECT_FALSE(Written.Check->FailedNames().contains(QStringLiteral("背景均匀")));
}

TEST_F(BatchRun, AskedToCheckEachPhotoWrittenGetsItsFailedItemsInTheReport) {
  test::WriteBatchPhotos(Input.path());
  ApplyPreset(Settings, test::Preset(u"二寸"));
  Settings.Check = true;
  const TBatchReport Report = Run();
  const std::vector<QStringList> Rows = ParseCsv(QString::fromUtf8(test::ReadFile(Report.CsvFile)));
  ASSERT_EQ(Rows.size(), 1 + Report.Photos.size());
  ASSERT_EQ(Rows[0].size(), 10);
  EXPECT_EQ(Rows[0].back(), QStringLiteral("检查"));
  int Failing = 0;
  for (std::size_t I = 0; I < Report.Photos.size(); ++I) {
    const TPhotoResult &R = Report.Photos[I];
    SCOPED_TRACE(R.FileName.toStdString());
    ASSERT_EQ(Rows[I + 1].size(), 10);
    ASSERT_EQ(R.Check.has_value(), R.Outcome == TPhotoOutcome::Written);
    if (!R.Check) {
      EXPECT_TRUE(Rows[I + 1].back().isEmpty());
      continue;
    }
    const QString Expected = R.Check->Passed() ? QStringLiteral("通过")
                                               : R.Check->FailedNames().join(QStringLiteral("、"));
    EXPECT_EQ(Rows[I + 1].back(), Expected);
    Failing += R.Check->Passed() ? 0 : 1;
  }
  // The flag behind Grace Hopper is no plain backdrop; her head is placed as the window places
  // it, within the rule. The astronaut's studio backdrop is plain.
  EXPECT_EQ(Result(Report, Input.filePath("grace-big.jpg")).Check->FailedNames(),
            QStringList({QStringLiteral("背景均匀")}));
  EXPECT_TRUE(Result(Report, Input.filePath("astronaut-big.jpg")).Check->Passed());
  EXPECT_EQ(Report.CheckFailedCount(), Failing);
  EXPECT_TRUE(SummaryText(Report).contains(QStringLiteral("规格检查：1 张不通过")))
      << SummaryText(Report).toStdString();
}

TEST_F(BatchRun, FlaggedPlacementsAreWrittenWhenAskedButANoFacePhotoNever) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  Settings.WriteFlagged = true;
  const TBatchReport Report = Run();
  for (const QString &Photo : {Photos.AstronautSmall, Photos.TwoFaces}) {
    const TPhotoResult &R = Result(Report, Photo);
    EXPECT_EQ(R.Outcome, TPhotoOutcome::Written) << Photo.toStdString();
    EXPECT_NE(R.Placement.Flags, 0U);
    EXPECT_EQ(QImageReader(R.OutputFile).size(), QSize(358, 441));
  }
  EXPECT_EQ(Result(Report, Photos.Cat).Outcome, TPhotoOutcome::Flagged);
  // Written or not, they still want a look.
  EXPECT_EQ(Report.FlaggedPhotos(),
            QStringList({Photos.AstronautSmall, Photos.Cat, Photos.TwoFaces}));
}

// 底色: the astronaut's studio backdrop is put on the colour, Grace Hopper's flag is not plain
// and her photo is flagged, the cat has no face; the report says which, in a column of its own.
TEST_F(BatchRun, ABackgroundColourIsPutOnPlainBackdropsAndTheRestFlagged) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  // The window's default size: a head-and-shoulders crop that keeps the astronaut's flag out.
  ApplyPreset(Settings, SizePresets().back());
  Settings.Width = 160;
  Settings.Height = 200;
  Settings.Background = 0xff438edb;
  const TBatchReport Report = Run();
  const TPhotoResult &Astronaut = Result(Report, Photos.AstronautBig);
  ASSERT_EQ(Astronaut.Outcome, TPhotoOutcome::Written)
      << Astronaut.Error.toStdString() << Astronaut.Background.toStdString();
  EXPECT_EQ(Astronaut.Background, QStringLiteral("已换为 #438EDB"));
  const QImage Crop = QImage(Astronaut.OutputFile).convertToFormat(QImage::Format_RGB32);
  const QRgb Corner = Crop.pixel(4, 4);
  EXPECT_NEAR(qRed(Corner), 0x43, 8);
  EXPECT_NEAR(qGreen(Corner), 0x8e, 8);
  EXPECT_NEAR(qBlue(Corner), 0xdb, 8);
  // Her flag is no plain backdrop: the matting network takes her off it.
  const TPhotoResult &Grace = Result(Report, Photos.GraceBig);
  EXPECT_EQ(Grace.Outcome, TPhotoOutcome::Written);
  EXPECT_EQ(Grace.Background, QStringLiteral("已换为 #438EDB"));
  EXPECT_FALSE(Report.FlaggedPhotos().contains(Photos.GraceBig));
  EXPECT_EQ(Result(Report, Photos.Cat).Background, QStringLiteral("未找到人脸"));

  const std::vector<QStringList> Rows = ParseCsv(QString::fromUtf8(test::ReadFile(Report.CsvFile)));
  ASSERT_FALSE(Rows.empty());
  ASSERT_EQ(Rows[0].size(), 10);
  EXPECT_EQ(Rows[0].back(), QStringLiteral("底色"));
  for (std::size_t I = 0; I < Report.Photos.size(); ++I) {
    EXPECT_EQ(Rows[I + 1].back(), Report.Photos[I].Background);
  }
  EXPECT_FALSE(SummaryText(Report).contains(QStringLiteral("未换底色")))
      << SummaryText(Report).toStdString();
}

// The astronaut and Grace Hopper side by side, shoulder to shoulder: the person at the chosen face
// is joined to the other one, and the backdrop stays.
TEST_F(BatchRun, AskedToWriteFlaggedOnesARefusedBackdropIsWrittenAsItIsAndFlagged) {
  QTemporaryDir All;
  const QString Pair = Input.filePath(QStringLiteral("pair.jpg"));
  ASSERT_TRUE(QFile::copy(test::WriteBatchPhotos(All.path()).TwoFaces, Pair));
  ApplyPreset(Settings, SizePresets().back());
  Settings.Width = 160;
  Settings.Height = 200;
  Settings.WriteFlagged = true;
  Settings.OutputFolder = Other.filePath(QStringLiteral("keep"));
  const TBatchReport Kept = Run();
  ASSERT_EQ(Kept.Photos.front().Outcome, TPhotoOutcome::Written);
  EXPECT_FALSE(ReportCsv(Kept).contains("底色")) << "no column without a colour";
  Settings.Background = 0xffff0000;
  Settings.OutputFolder = Other.filePath(QStringLiteral("red"));
  const TBatchReport Red = Run();
  const TPhotoResult &Photo = Red.Photos.front();
  ASSERT_EQ(Photo.Outcome, TPhotoOutcome::Written);
  EXPECT_EQ(Photo.Background, QStringLiteral("画面里有多个人"));
  EXPECT_TRUE(Photo.BackgroundRefused);
  EXPECT_TRUE(Red.FlaggedPhotos().contains(Pair));
  EXPECT_TRUE(test::ReadFile(Photo.OutputFile) == test::ReadFile(Kept.Photos.front().OutputFile));
  const std::vector<QStringList> Rows = ParseCsv(QString::fromUtf8(ReportCsv(Red)));
  ASSERT_EQ(Rows.size(), 2U);
  EXPECT_TRUE(Rows[1][6].contains(QStringLiteral("背景未换"))) << Rows[1][6].toStdString();
  EXPECT_EQ(Rows[1].back(), QStringLiteral("画面里有多个人"));
  EXPECT_TRUE(SummaryText(Red).contains(QStringLiteral("未换底色 1 张：原因见报告的“底色”一列")))
      << SummaryText(Red).toStdString();
}

TEST_F(BatchRun, ManyWorkersWriteTheSameFilesAsOne) {
  test::WriteBatchPhotos(Input.path());
  test::WriteCopies(Input.path(), 4);
  Settings.NamePattern = QStringLiteral("{n}-{name}");
  Settings.Jobs = 1;
  Settings.OutputFolder = Other.filePath(QStringLiteral("one"));
  const TBatchReport One = Run();
  Settings.Jobs = 6;
  Settings.OutputFolder = Other.filePath(QStringLiteral("six"));
  const TBatchReport Six = Run();
  ASSERT_EQ(One.Photos.size(), 11U);
  ASSERT_EQ(Six.Photos.size(), One.Photos.size());
  for (std::size_t I = 0; I < One.Photos.size(); ++I) {
    const TPhotoResult &A = One.Photos[I];
    const TPhotoResult &B = Six.Photos[I];
    SCOPED_TRACE(A.FileName.toStdString());
    EXPECT_EQ(A.Outcome, B.Outcome);
    EXPECT_EQ(A.Placement.Zoom, B.Placement.Zoom);
    EXPECT_EQ(A.Placement.FrameLeft, B.Placement.FrameLeft);
    EXPECT_EQ(A.Placement.FrameTop, B.Placement.FrameTop);
    EXPECT_EQ(A.Placement.Flags, B.Placement.Flags);
    EXPECT_EQ(QFileInfo(A.OutputFile).fileName(), QFileInfo(B.OutputFile).fileName());
    if (A.Outcome == TPhotoOutcome::Written) {
      EXPECT_TRUE(test::ReadFile(A.OutputFile) == test::ReadFile(B.OutputFile));
    }
  }
  EXPECT_EQ(QFileInfo(One.Photos[0].OutputFile).fileName().toStdString(), "01-astronaut-big.jpg");
  EXPECT_EQ(QFileInfo(One.Photos[6].OutputFile).fileName().toStdString(), "07-photo-01.jpg");
}

TEST_F(BatchRun, CancelMidwayLeavesOnlyWholeFiles) {
  test::WriteCopies(Input.path(), 12);
  Settings.Jobs = 3;
  TBatchRun Batch(Settings, Models);
  std::vector<TBatchProgress> Seen;
  const TBatchReport Report = Batch.Run([&](const TBatchProgress &Progress) {
    Seen.push_back(Progress);
    if (Progress.Done == 3) {
      Batch.Cancel();
    }
  });
  EXPECT_TRUE(Report.Cancelled);
  const int Written = Report.Count(TPhotoOutcome::Written);
  EXPECT_GE(Written, 3);
  EXPECT_LT(Written, 12);
  EXPECT_EQ(Report.Count(TPhotoOutcome::NotDone), 12 - Written);
  EXPECT_TRUE(SummaryText(Report).contains(QStringLiteral("已取消")));
  // Every file there is a whole JPEG of the size, and one of the photos that say so.
  const QString Out = Report.OutputFolder;
  QStringList Expected;
  for (const TPhotoResult &R : Report.Photos) {
    if (R.Outcome == TPhotoOutcome::Written) {
      Expected.append(QFileInfo(R.OutputFile).fileName());
      QImageReader Reader(R.OutputFile);
      EXPECT_FALSE(Reader.read().isNull()) << R.OutputFile.toStdString();
    }
  }
  Expected.append(ReportFileName);
  Expected.sort();
  QStringList Found = FilesIn(Out);
  Found.sort();
  EXPECT_EQ(Found, Expected);
  // The progress counted up to what was finished, one call at a time.
  ASSERT_FALSE(Seen.empty());
  for (std::size_t I = 1; I < Seen.size(); ++I) {
    EXPECT_GE(Seen[I].Done, Seen[I - 1].Done);
    EXPECT_EQ(Seen[I].Total, 12);
  }
}

TEST_F(BatchRun, OverwritingKeepsEachOriginalInTheTrash) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  const QByteArray Original = test::ReadFile(Photos.GraceBig);
  const QByteArray Cat = test::ReadFile(Photos.Cat);
  Settings.OverwriteOriginals = true;
  const TBatchReport Report = Run();
  EXPECT_EQ(Report.OutputFolder, Input.path());
  EXPECT_EQ(Result(Report, Photos.GraceBig).Outcome, TPhotoOutcome::Written);
  EXPECT_EQ(QImageReader(Photos.GraceBig).size(), QSize(358, 441));
  EXPECT_TRUE(test::ReadFile(Photos.Cat) == Cat) << "a flagged photo is left as it was";
  const QString Kept = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/grace-big.jpg";
  EXPECT_TRUE(test::ReadFile(Kept) == Original) << Kept.toStdString();
  EXPECT_TRUE(QFile::exists(Input.filePath(ReportFileName)));
}

TEST_F(BatchRun, WithoutOverwritingAPhotoOfTheListIsNeverWrittenOver) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  const QByteArray Original = test::ReadFile(Photos.GraceBig);
  // The output folder is the photos' own, and the default names are theirs too.
  Settings.OutputFolder = Input.path();
  const TBatchReport Report = Run();
  const TPhotoResult &R = Result(Report, Photos.GraceBig);
  EXPECT_EQ(R.Outcome, TPhotoOutcome::Failed);
  EXPECT_TRUE(R.Error.contains(QStringLiteral("覆盖原照片"))) << R.Error.toStdString();
  EXPECT_TRUE(test::ReadFile(Photos.GraceBig) == Original);
  EXPECT_EQ(Report.Count(TPhotoOutcome::Written), 0);
}

TEST_F(BatchRun, LinksPlantedInTheOutputFolderAreRefusedNotFollowed) {
  test::WriteCopies(Input.path(), 2);
  const QString Out = Input.filePath(QStringLiteral("证件照"));
  ASSERT_TRUE(QDir().mkpath(Out));
  const QString Keep = Other.filePath(QStringLiteral("keep.txt"));
  const QString Outside = Other.filePath(QStringLiteral("outside.jpg"));
  ASSERT_TRUE(test::WriteFile(Keep, "keep"));
  ASSERT_TRUE(test::WriteFile(Outside, "outside"));
  ASSERT_TRUE(QFile::link(Keep, Out + u'/' + ReportFileName));
  ASSERT_TRUE(QFile::link(Outside, Out + QStringLiteral("/photo-01.jpg")));
  const TBatchReport Report = Run();

  EXPECT_TRUE(test::ReadFile(Keep) == "keep");
  EXPECT_TRUE(test::ReadFile(Outside) == "outside");
  const TPhotoResult &Linked = Result(Report, Input.filePath(QStringLiteral("photo-01.jpg")));
  EXPECT_EQ(Linked.Outcome, TPhotoOutcome::Failed);
  EXPECT_TRUE(Linked.Error.contains(QStringLiteral("符号链接"))) << Linked.Error.toStdString();
  EXPECT_EQ(Result(Report, Input.filePath(QStringLiteral("photo-02.jpg"))).Outcome,
            TPhotoOutcome::Written);
  EXPECT_TRUE(QFileInfo(Out + u'/' + ReportFileName).isSymLink());
  const QString Free = Out + QStringLiteral("/报告-2.csv");
  EXPECT_EQ(Report.CsvFile, Free);
  EXPECT_TRUE(test::ReadFile(Free) == ReportCsv(Report));
  const QString Summary = SummaryText(Report);
  EXPECT_TRUE(Summary.contains(QStringLiteral("失败：报告.csv：") + Out + u'/' + ReportFileName +
                               QStringLiteral(" 是符号链接")))
      << Summary.toStdString();
  EXPECT_TRUE(Summary.contains(QStringLiteral("报告：") + Free)) << Summary.toStdString();
}

TEST_F(BatchRun, AProgressCallbackThatThrowsIsReportedAndTheRunGoesOn) {
  test::WriteCopies(Input.path(), 3);
  Settings.Jobs = 2;
  std::atomic<int> Calls = 0;
  const TBatchReport Report = Run([&Calls](const TBatchProgress &) {
    ++Calls;
    throw EKelError(QStringLiteral("进度窗口已关闭"));
  });
  EXPECT_EQ(Calls, 1) << "not called again";
  EXPECT_EQ(Report.Count(TPhotoOutcome::Written), 3);
  EXPECT_EQ(Report.ProgressError, QStringLiteral("进度窗口已关闭"));
  EXPECT_TRUE(
      SummaryText(Report).contains(QStringLiteral("进度显示出错，之后不再显示：进度窗口已关闭")));
  EXPECT_FALSE(Report.CsvFile.isEmpty());
}

TEST_F(BatchRun, ARunThatCannotStartSaysWhyAndWritesNothing) {
  const auto Message = [this] {
    try {
      Run();
    } catch (const EKelError &Error) {
      return Error.Message();
    }
    return QString();
  };
  Settings.InputFolder = Input.filePath(QStringLiteral("missing"));
  EXPECT_EQ(Message(), QStringLiteral("照片文件夹不存在：%1").arg(Settings.InputFolder));
  Settings.InputFolder = Input.path();
  test::WriteCopies(Input.path(), 1);
  // A file where the output folder should be.
  ASSERT_TRUE(test::WriteFile(Input.filePath(QStringLiteral("证件照")), "in the way"));
  EXPECT_TRUE(Message().startsWith(QStringLiteral("不能创建输出文件夹")))
      << Message().toStdString();
  Settings.NamePattern = QStringLiteral("same");
  EXPECT_TRUE(Message().contains(QStringLiteral("{name}")));
  Settings.NamePattern = QStringLiteral("{name}");
  Settings.Quality = 0;
  EXPECT_EQ(Message(), QStringLiteral("保存质量必须在 1 到 100 之间"));
  EXPECT_EQ(FilesIn(Input.path()), QStringList({"photo-01.jpg", "证件照"}));
}

TEST_F(BatchRun, AnEmptyFolderMakesNoOutputFolder) {
  const TBatchReport Report = Run();
  EXPECT_TRUE(Report.Photos.empty());
  EXPECT_TRUE(Report.AllWritten());
  EXPECT_FALSE(QFileInfo::exists(Report.OutputFolder));
  EXPECT_TRUE(SummaryText(Report).contains(QStringLiteral("没有 .jpg 照片")));
}

} // namespace
} // namespace quadrel

namespace quadrel {
namespace {

// Two big portraits, one of which a tight window squeezes and a wide minimum leaves small.
TEST_F(BatchRun, AFileSizeWindowPicksTheQualityAndTheReportSaysIt) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  Settings.Quality = 95;
  struct TCase {
    const char *What;
    TSizeLimit Limit;
    bool Written;
    bool BelowMinimum;
  };
  const TCase Cases[] = {
      {"a maximum under the asked quality's size", {0, 20}, true, false},
      {"a minimum nothing reaches", {900, 0}, true, true},
      {"a maximum no quality meets", {0, 1}, false, false},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Settings.Limit = Case.Limit;
    Settings.OutputFolder = Other.filePath(QString::fromLatin1(Case.What));
    const TBatchReport Report = Run();
    const TPhotoResult &R = Result(Report, Photos.AstronautBig);
    const std::vector<QStringList> Rows =
        ParseCsv(QString::fromUtf8(test::ReadFile(Report.CsvFile)));
    ASSERT_GE(Rows.size(), 2U);
    EXPECT_EQ(Rows[0].mid(9), QStringList({"质量", "大小(KB)"}));
    const QStringList &Row = Rows[1];
    ASSERT_EQ(Row.size(), 11);
    ASSERT_EQ(Row[0], QFileInfo(R.FileName).fileName());
    if (!Case.Written) {
      EXPECT_EQ(R.Outcome, TPhotoOutcome::Failed);
      EXPECT_EQ(R.Error, QStringLiteral("照片在质量 1 时仍大于 1 KB"));
      EXPECT_FALSE(QFileInfo::exists(R.OutputFile)) << "nothing is written";
      EXPECT_TRUE(Row[9].isEmpty() && Row[10].isEmpty());
      continue;
    }
    ASSERT_EQ(R.Outcome, TPhotoOutcome::Written) << R.Error.toStdString();
    const qint64 Bytes = QFileInfo(R.OutputFile).size();
    EXPECT_EQ(Bytes, R.Bytes);
    EXPECT_EQ(Row[9].toInt(), R.Quality);
    EXPECT_EQ(Row[10], QString::number(Bytes / 1024.0, 'f', 1));
    if (Case.Limit.MaxKb > 0) {
      EXPECT_LE(Bytes, Case.Limit.MaxKb * 1024);
      EXPECT_LT(R.Quality, Settings.Quality);
    } else {
      EXPECT_EQ(R.Quality, Settings.Quality);
    }
    EXPECT_EQ(R.BelowMinimum, Case.BelowMinimum);
    EXPECT_EQ(Row[6].contains(QStringLiteral("文件小于下限")), Case.BelowMinimum);
    EXPECT_EQ(SummaryText(Report).contains(QStringLiteral("文件小于下限")), Case.BelowMinimum);
  }
}

TEST_F(BatchRun, WithoutAWindowTheReportKeepsItsColumns) {
  test::WriteCopies(Input.path(), 1);
  const TBatchReport Report = Run();
  EXPECT_TRUE(QString::fromUtf8(test::ReadFile(Report.CsvFile))
                  .startsWith(QStringLiteral("文件,结果,缩放比例,取景框左,取景框上,脸宽,标记,"
                                             "输出文件,错误\r\n")));
}

} // namespace
} // namespace quadrel

namespace quadrel {
namespace {

// The ID photos' sheets: one for each, or mixed in name order; at 300 dpi in their JFIF header,
// in 排版/ of the folder the photos go to, where no later batch or check of it lists them.
TEST_F(BatchRun, PrintSheetsForEachPhotoOrMixedInTheirOwnFolder) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  ApplyPreset(Settings, SizePresets()[1]); // 一寸: 295 x 413 at 300 dpi, 12 to a 6寸 sheet
  struct TCase {
    const char *What;
    const char16_t *Paper;
    bool Mix;
    bool Overwrite;
    QStringList Sheets;
    QSize Size;
  };
  const TCase Cases[] = {
      {"one for each",
       u"6寸",
       false,
       false,
       {"astronaut-big-排版.jpg", "grace-big-排版.jpg"},
       QSize(1205, 1795)},
      {"A4",
       u"A4",
       false,
       false,
       {"astronaut-big-排版.jpg", "grace-big-排版.jpg"},
       QSize(2480, 3508)},
      {"mixed", u"5寸", true, false, {"排版-1.jpg"}, QSize(1051, 1500)},
      // Last: it writes over the photos.
      {"over the photos", u"6寸", true, true, {"排版-1.jpg"}, QSize(1205, 1795)},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Settings.SheetPaper = FindPaper(Case.Paper);
    Settings.SheetMix = Case.Mix;
    Settings.OverwriteOriginals = Case.Overwrite;
    Settings.OutputFolder = Other.filePath(QString::fromLatin1(Case.What));
    const QString PhotosFolder = Case.Overwrite ? Input.path() : Settings.OutputFolder;
    const TBatchReport Report = Run();
    ASSERT_EQ(Report.Count(TPhotoOutcome::Written), 2);
    EXPECT_TRUE(Report.SheetErrors.isEmpty()) << Report.SheetErrors.join(u'\n').toStdString();
    QStringList Written;
    for (const QString &Sheet : Report.Sheets) {
      Written.append(QFileInfo(Sheet).fileName());
      EXPECT_EQ(QFileInfo(Sheet).absolutePath(),
                QDir(PhotosFolder).filePath(QStringLiteral("排版")));
      QImageReader Reader(Sheet);
      const QImage Read = Reader.read();
      EXPECT_EQ(Read.size(), Case.Size);
      EXPECT_NEAR(Read.dotsPerMeterX() * 0.0254, 300, 0.5);
    }
    Written.sort();
    EXPECT_EQ(Written, Case.Sheets);
    EXPECT_EQ(FilesIn(QDir(PhotosFolder).filePath(QStringLiteral("排版"))), Written);
    EXPECT_TRUE(
        SummaryText(Report).contains(QStringLiteral("排版图：%1 张").arg(Case.Sheets.size())));
    for (const QString &Photo : BatchPhotos(PhotosFolder)) {
      EXPECT_FALSE(QFileInfo(Photo).fileName().contains(QStringLiteral("排版"))) << "listed";
    }
  }
  Q_UNUSED(Photos);
}

TEST_F(BatchRun, AMixedSheetHoldsTheWrittenPhotosInNameOrder) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  ApplyPreset(Settings, SizePresets()[1]);
  Settings.SheetPaper = FindPaper(u"6寸");
  Settings.SheetMix = true;
  Settings.Jobs = 4;
  const TBatchReport Report = Run();
  ASSERT_EQ(Report.Sheets.size(), 1);
  const QImage Sheet = QImage(Report.Sheets.front()).convertToFormat(QImage::Format_RGB888);
  const TSheetLayout Layout = LayOutSheet({102, 152, 300, 0, true}, 25, 35);
  // Cell 0 the big astronaut, cell 1 Grace Hopper, the rest white: each as its own file shows.
  const auto Mean = [](const QImage &Image) {
    qint64 Sum = 0;
    for (int Y = 0; Y < Image.height(); ++Y) {
      for (int X = 0; X < Image.width(); ++X) {
        Sum += qGray(Image.pixel(X, Y));
      }
    }
    return static_cast<double>(Sum) / (Image.width() * Image.height());
  };
  const QImage Astronaut(Result(Report, Photos.AstronautBig).OutputFile);
  const QImage Grace(Result(Report, Photos.GraceBig).OutputFile);
  EXPECT_NEAR(Mean(Sheet.copy(Layout.Cells[0])), Mean(Astronaut), 2);
  EXPECT_NEAR(Mean(Sheet.copy(Layout.Cells[1])), Mean(Grace), 2);
  EXPECT_GT(Mean(Sheet.copy(Layout.Cells[2])), 250);
}

} // namespace
} // namespace quadrel
