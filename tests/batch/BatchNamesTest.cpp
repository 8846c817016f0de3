// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchNames.h"

#include "BatchProgress.h"
#include "BatchReport.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

TEST(BatchNames, PatternsExpandWithThePhotosOwnExtension) {
  const struct {
    const char *Pattern;
    const char *Photo;
    int Number;
    int Count;
    const char *Expected;
  } Cases[] = {
      {"{name}", "IMG_0012.JPG", 3, 40, "IMG_0012.JPG"},
      {"{name}_证件照", "张三.jpg", 1, 1, "张三_证件照.jpg"},
      {"{n}", "a.jpg", 7, 120, "007.jpg"},
      {"{n}-{name}", "a.b.jpg", 12, 12, "12-a.b.jpg"},
      {"{name}{name}", "x.jpg", 1, 1, "xx.jpg"},
      {"id {n} ({name})", "李.jpg", 2, 9, "id 2 (李).jpg"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(
        OutputName(QString::fromUtf8(C.Pattern), QString::fromUtf8(C.Photo), C.Number, C.Count)
            .toStdString(),
        C.Expected)
        << C.Pattern << " " << C.Photo;
  }
}

TEST(BatchNames, PatternsThatWouldGiveTwoPhotosOneNameOrLeaveTheFolderAreRefused) {
  for (const char *Good : {"{name}", "{n}", "x{n}y", "{name}-{n}"}) {
    EXPECT_TRUE(NamePatternProblem(QString::fromUtf8(Good)).isEmpty()) << Good;
  }
  const struct {
    const char *Pattern;
    const char *Says;
  } Bad[] = {{"", "{name}"},     {"photo", "{name}"}, {"{nam}", "{nam}"},        {"{N}", "{N}"},
             {"../{name}", "/"}, {"a/{n}", "/"},      {"{name}{size}", "{size}"}};
  for (const auto &C : Bad) {
    const QString Problem = NamePatternProblem(QString::fromUtf8(C.Pattern));
    EXPECT_TRUE(Problem.contains(QString::fromUtf8(C.Says)))
        << C.Pattern << ": " << Problem.toStdString();
  }
}

TEST(BatchReport, CsvFieldsAreQuotedAndCannotRunAsFormulas) {
  TBatchReport Report;
  const char *Names[] = {"a,b.jpg", "say \"hi\".jpg", "=cmd.jpg", "-1.jpg", "line\nbreak.jpg"};
  for (const char *Name : Names) {
    TPhotoResult Photo;
    Photo.FileName = QStringLiteral("/photos/") + QString::fromUtf8(Name);
    Photo.Outcome = TPhotoOutcome::Failed;
    Photo.Error = QStringLiteral("JPEG error #43");
    Report.Photos.push_back(Photo);
  }
  const QStringList Lines = QString::fromUtf8(ReportCsv(Report)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(Lines.size(), 7); // header, five rows, and the empty rest after the last line end
  EXPECT_EQ(Lines[1], QStringLiteral("\"a,b.jpg\",失败,,,,,,,JPEG error #43"));
  EXPECT_EQ(Lines[2], QStringLiteral("\"say \"\"hi\"\".jpg\",失败,,,,,,,JPEG error #43"));
  EXPECT_EQ(Lines[3], QStringLiteral("\"'=cmd.jpg\",失败,,,,,,,JPEG error #43"));
  EXPECT_EQ(Lines[4], QStringLiteral("\"'-1.jpg\",失败,,,,,,,JPEG error #43"));
  EXPECT_EQ(Lines[5], QStringLiteral("\"line\nbreak.jpg\",失败,,,,,,,JPEG error #43"));
  EXPECT_TRUE(Lines[6].isEmpty());
}

TEST(BatchProgress, TimeLeftFollowsThePaceSoFar) {
  EXPECT_FALSE(SecondsLeft({0, 40, {}, 3.0}).has_value()) << "nothing done yet";
  EXPECT_DOUBLE_EQ(*SecondsLeft({10, 40, {}, 5.0}), 15.0);
  EXPECT_DOUBLE_EQ(*SecondsLeft({40, 40, {}, 20.0}), 0.0);
  EXPECT_DOUBLE_EQ(PhotosPerSecond({10, 40, {}, 4.0}), 2.5);
  const struct {
    double Seconds;
    const char *Text;
  } Cases[] = {{0.2, "不到 1 秒"}, {7.2, "8 秒"}, {65, "1 分 05 秒"}, {3600 + 125, "1 小时 02 分"}};
  for (const auto &C : Cases) {
    EXPECT_EQ(DurationText(C.Seconds).toStdString(), C.Text) << C.Seconds;
  }
}

} // namespace
} // namespace quadrel
