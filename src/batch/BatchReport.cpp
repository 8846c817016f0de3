// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchReport.h"

#include "SizeLimit.h"
#include "StatusText.h"

#include <QFileInfo>
#include <algorithm>
#include <iterator>

namespace quadrel {
namespace {

// Worst first, as the status line puts them.
constexpr TFrameFlags Flags[] = {afNoFace,     afStoredTurned, afPhotoTooSmall, afSeveralFaces,
                                 afHeadTilted, afFrameClamped, afApproximate};

QString OutcomeName(TPhotoOutcome Outcome) {
  switch (Outcome) {
  case TPhotoOutcome::Written:
    return QStringLiteral("已写出");
  case TPhotoOutcome::Flagged:
    return QStringLiteral("待检查");
  case TPhotoOutcome::Failed:
    return QStringLiteral("失败");
  case TPhotoOutcome::NotDone:
    break;
  }
  return QStringLiteral("未处理");
}

QByteArray Field(const QString &Text) {
  return CsvField(Text);
}

QByteArray CheckField(const TPhotoResult &Photo) {
  if (!Photo.Check) {
    return {};
  }
  if (!Photo.Check->Error.isEmpty()) {
    return Field(Photo.Check->Error);
  }
  return Field(Photo.Check->Passed() ? QStringLiteral("通过")
                                     : Photo.Check->FailedNames().join(QStringLiteral("、")));
}

QByteArray Number(int Value) {
  return QByteArray::number(Value);
}

QString BelowMinimumText() {
  return QStringLiteral("文件小于下限");
}

QString FlagText(const TPhotoResult &Photo) {
  QStringList Parts;
  if (Photo.Placement.Flags != 0 && Photo.Outcome != TPhotoOutcome::Failed) {
    Parts.append(StatusText(Photo.Placement));
  }
  if (Photo.BelowMinimum) {
    Parts.append(BelowMinimumText());
  }
  // Why is said in 底色.
  if (Photo.BackgroundRefused && Photo.Outcome != TPhotoOutcome::Failed) {
    Parts.append(QStringLiteral("背景未换"));
  }
  return Parts.join(QStringLiteral("；"));
}

} // namespace

// RFC 4180 quoting; a text a spreadsheet would take for a formula gets a leading apostrophe, so
// that a photo's name cannot run one.
QByteArray CsvField(const QString &Text) {
  QString Value = Text;
  if (!Value.isEmpty() && QStringLiteral("=+-@\t\r").contains(Value.front())) {
    Value.prepend(u'\'');
  }
  if (Value.contains(u',') || Value.contains(u'"') || Value.contains(u'\n') ||
      Value.contains(u'\r') || Value != Text) {
    Value = u'"' + Value.replace(u'"', QStringLiteral("\"\"")) + u'"';
  }
  return Value.toUtf8();
}

int TBatchReport::Count(TPhotoOutcome Outcome) const {
  return static_cast<int>(std::count_if(Photos.begin(), Photos.end(),
                                        [Outcome](const auto &P) { return P.Outcome == Outcome; }));
}

int TBatchReport::CountBelowMinimum() const {
  return static_cast<int>(
      std::count_if(Photos.begin(), Photos.end(), [](const auto &P) { return P.BelowMinimum; }));
}

int TBatchReport::CountFlag(TFrameFlags Flag) const {
  return static_cast<int>(std::count_if(Photos.begin(), Photos.end(), [Flag](const auto &P) {
    return P.Outcome != TPhotoOutcome::Failed && (P.Placement.Flags & Flag) != 0;
  }));
}

QStringList TBatchReport::FlaggedPhotos() const {
  QStringList Paths;
  for (const TPhotoResult &Photo : Photos) {
    if (Photo.Outcome != TPhotoOutcome::Failed &&
        (Photo.Placement.Flags != 0 || Photo.BackgroundRefused)) {
      Paths.append(Photo.FileName);
    }
  }
  return Paths;
}

int TBatchReport::CheckFailedCount() const {
  return static_cast<int>(std::count_if(
      Photos.begin(), Photos.end(), [](const auto &P) { return P.Check && !P.Check->Passed(); }));
}

bool TBatchReport::AllWritten() const {
  return Count(TPhotoOutcome::Written) == static_cast<int>(Photos.size());
}

QByteArray ReportCsv(const TBatchReport &Report) {
  QByteArray Csv =
      QStringLiteral("文件,结果,缩放比例,取景框左,取景框上,脸宽,标记,输出文件,错误").toUtf8();
  if (Report.BackgroundAsked) {
    Csv += QStringLiteral(",底色").toUtf8();
  }
  if (Report.SizeLimited) {
    Csv += QStringLiteral(",质量,大小(KB)").toUtf8();
  }
  if (Report.Checked) {
    Csv += QStringLiteral(",检查").toUtf8();
  }
  Csv += "\r\n";
  for (const TPhotoResult &Photo : Report.Photos) {
    const TFrameResult &P = Photo.Placement;
    const bool Placed = P.Placed && Photo.Outcome != TPhotoOutcome::Failed;
    const bool Written = Photo.Outcome == TPhotoOutcome::Written;
    const QByteArray Row[] = {
        Field(QFileInfo(Photo.FileName).fileName()),
        Field(OutcomeName(Photo.Outcome)),
        Placed ? Number(P.Zoom) : QByteArray(),
        Placed ? Number(P.FrameLeft) : QByteArray(),
        Placed ? Number(P.FrameTop) : QByteArray(),
        Photo.FaceWidth > 0 ? QByteArray::number(Photo.FaceWidth, 'f', 1) : QByteArray(),
        Field(FlagText(Photo)),
        Written ? Field(QFileInfo(Photo.OutputFile).fileName()) : QByteArray(),
        Field(Photo.Error),
    };
    Csv += Row[0];
    for (std::size_t I = 1; I < std::size(Row); ++I) {
      Csv += ',' + Row[I];
    }
    if (Report.BackgroundAsked) {
      Csv += ',' + Field(Photo.Background);
    }
    if (Report.SizeLimited) {
      Csv += ',' + (Written ? Number(Photo.Quality) : QByteArray());
      Csv += ',' + (Written ? KbText(Photo.Bytes).toUtf8() : QByteArray());
    }
    if (Report.Checked) {
      Csv += ',' + CheckField(Photo);
    }
    Csv += "\r\n";
  }
  return Csv;
}

QStringList SummaryLines(const TBatchReport &Report) {
  QStringList Lines;
  const int Total = static_cast<int>(Report.Photos.size());
  if (Total == 0) {
    Lines.append(QStringLiteral("文件夹里没有 .jpg 照片：%1").arg(Report.InputFolder));
  } else {
    Lines.append(QStringLiteral("共 %1 张：已写出 %2 张，待检查 %3 张，失败 %4 张")
                     .arg(Total)
                     .arg(Report.Count(TPhotoOutcome::Written))
                     .arg(Report.Count(TPhotoOutcome::Flagged))
                     .arg(Report.Count(TPhotoOutcome::Failed)));
  }
  if (!Report.Sheets.isEmpty()) {
    Lines.append(QStringLiteral("排版图：%1 张").arg(Report.Sheets.size()));
  }
  Lines.append(Report.SheetErrors);
  if (Report.Checked && Total > 0) {
    Lines.append(QStringLiteral("规格检查：%1 张不通过").arg(Report.CheckFailedCount()));
  }
  if (Report.Cancelled) {
    Lines.append(QStringLiteral("已取消：%1 张未处理").arg(Report.Count(TPhotoOutcome::NotDone)));
  }
  QStringList Reasons;
  for (const TFrameFlags Flag : Flags) {
    if (const int Count = Report.CountFlag(Flag)) {
      TFrameResult One;
      One.Flags = Flag;
      Reasons.append(QStringLiteral("%1 %2 张").arg(StatusText(One)).arg(Count));
    }
  }
  if (const int Count = Report.CountBelowMinimum()) {
    Reasons.append(QStringLiteral("%1 %2 张").arg(BelowMinimumText()).arg(Count));
  }
  if (!Reasons.isEmpty()) {
    Lines.append(QStringLiteral("标记：") + Reasons.join(QStringLiteral("，")));
  }
  for (const TPhotoResult &Photo : Report.Photos) {
    if (Photo.Outcome == TPhotoOutcome::Failed) {
      Lines.append(
          QStringLiteral("失败：%1：%2").arg(QFileInfo(Photo.FileName).fileName(), Photo.Error));
    }
  }
  const auto Refused = std::count_if(Report.Photos.begin(), Report.Photos.end(),
                                     [](const TPhotoResult &P) { return P.BackgroundRefused; });
  if (Refused > 0) {
    Lines.append(QStringLiteral("未换底色 %1 张：原因见报告的“底色”一列").arg(Refused));
  }
  if (Report.UnlistedNames > 0) {
    Lines.append(QStringLiteral("有 %1 个文件的文件名不是 UTF-8 编码，未处理；请把它们改名")
                     .arg(Report.UnlistedNames));
  }
  if (!Report.ProgressError.isEmpty()) {
    Lines.append(QStringLiteral("进度显示出错，之后不再显示：%1").arg(Report.ProgressError));
  }
  if (!Report.CsvRefused.isEmpty()) {
    Lines.append(QStringLiteral("失败：%1：%2").arg(ReportFileName, Report.CsvRefused));
  }
  if (!Report.CsvFile.isEmpty()) {
    Lines.append(QStringLiteral("报告：%1").arg(Report.CsvFile));
  } else if (!Report.CsvError.isEmpty()) {
    Lines.append(QStringLiteral("报告没有写出：%1").arg(Report.CsvError));
  }
  return Lines;
}

QString SummaryText(const TBatchReport &Report) {
  return SummaryLines(Report).join(u'\n');
}

} // namespace quadrel
