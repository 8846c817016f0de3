// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchCheck.h"

#include "BatchReport.h"
#include "BatchRun.h"
#include "kelFindFile.h"
#include "kelSafeWrite.h"
#include "kelThreadBudget.h"
#include "kelTrash.h"
#include "kelerror.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <thread>

namespace quadrel {

namespace {

QString Verdict(bool Passed) {
  return Passed ? QStringLiteral("通过") : QStringLiteral("不通过");
}

QByteArray Row(std::initializer_list<QString> Fields) {
  QByteArrayList Cells;
  for (const QString &Field : Fields) {
    Cells.append(CsvField(Field));
  }
  return Cells.join(',') + "\r\n";
}

void CheckAll(const QStringList &Photos, const TCheckRules &Rules, int Jobs,
              const std::shared_ptr<TFaceModels> &Models, std::vector<TCheckReport> &Reports) {
  const int Total = static_cast<int>(Photos.size());
  // What a photo no worker came to says, so that it never passes unchecked.
  for (int I = 0; I < Total; ++I) {
    Reports[static_cast<std::size_t>(I)] = {Photos[I], QStringLiteral("内存不足，没有检查"), {}};
  }
  std::atomic<int> Next = 0;
  const auto Work = [&]() noexcept {
    std::optional<TPhotoChecker> Checker;
    try {
      Checker.emplace(Models);
    } catch (...) {
      return; // the other workers take the rest
    }
    for (int I = Next++; I < Total; I = Next++) {
      // What one photo's check throws is that photo's line, and ends nothing else.
      try {
        Reports[static_cast<std::size_t>(I)] = Checker->Check(Photos[I], Rules);
      } catch (...) {
        Reports[static_cast<std::size_t>(I)] = {Photos[I], CurrentErrorMessage(), {}};
      }
    }
  };
  const int Wanted = Jobs > 0 ? Jobs : static_cast<int>(std::thread::hardware_concurrency());
  // As the batch does it: this thread is one of the workers, the others come from the
  // program's threads as they are free.
  TTaskGroup Workers;
  try {
    for (int I = 1; I < std::clamp(std::min(Wanted, Total), 1, MaxBatchJobs); ++I) {
      Workers.Post(Work);
    }
  } catch (const std::bad_alloc &) {
    // Fewer workers than asked for still check every photo.
  }
  Work();
  Workers.Close();
}

} // namespace

TCheckRules BatchCheckRules(const TBatchSettings &Settings) {
  return CheckRulesOf(Settings.Preset != nullptr ? *Settings.Preset : SizePresets().back(),
                      Settings.Width, Settings.Height);
}

int TFolderCheck::FailedCount() const {
  return static_cast<int>(std::count_if(Photos.begin(), Photos.end(),
                                        [](const TCheckReport &Photo) { return !Photo.Passed(); }));
}

TFolderCheck CheckFolder(const QString &Folder, const TCheckRules &Rules, int Jobs,
                         std::shared_ptr<TFaceModels> Models, bool SayStandard) {
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) {
    throw EKelError(QStringLiteral("照片文件夹不存在：%1").arg(Folder));
  }
  TFolderCheck Check;
  Check.Folder = Folder;
  if (SayStandard) {
    Check.Standard = Rules.Standard;
  }
  const QStringList Photos = BatchPhotos(Folder);
  Check.UnlistedNames = CountNonUtf8Names(Folder, QStringLiteral("*.jpg"));
  if (Photos.isEmpty()) {
    return Check;
  }
  if (!Models) {
    Models = std::make_shared<TFaceModels>();
  }
  try {
    Models->Load();
  } catch (const std::bad_alloc &) {
    throw EKelError(QStringLiteral("内存不足，不能载入人脸模型"));
  }
  Check.Photos.resize(Photos.size());
  CheckAll(Photos, Rules, Jobs, Models, Check.Photos);
  const QString Csv = Folder + u'/' + CheckReportFileName;
  try {
    const TTrash Trash = TTrash::ForUser();
    ReplaceFile(Csv, CheckCsv(Check), &Trash);
    Check.CsvFile = Csv;
  } catch (const EKelError &Error) {
    Check.CsvError = Error.Message();
  }
  return Check;
}

QByteArray CheckCsv(const TFolderCheck &Check) {
  const bool Named = !Check.Standard.isEmpty();
  const QByteArray Standard = Named ? ',' + CsvField(Check.Standard) : QByteArray();
  const auto Line = [&](std::initializer_list<QString> Fields) {
    QByteArray Text = Row(Fields);
    if (Named) {
      Text.insert(Text.size() - 2, Standard);
    }
    return Text;
  };
  QByteArray Csv = Row({QStringLiteral("文件"), QStringLiteral("项目"), QStringLiteral("测量值"),
                        QStringLiteral("要求"), QStringLiteral("结果")});
  if (Named) {
    Csv.insert(Csv.size() - 2, ',' + CsvField(QStringLiteral("规格")));
  }
  for (const TCheckReport &Photo : Check.Photos) {
    const QString Name = QFileInfo(Photo.FileName).fileName();
    if (!Photo.Error.isEmpty()) {
      Csv += Line({Name, QStringLiteral("读取"), Photo.Error, QString(), QStringLiteral("失败")});
    }
    for (const TCheckItem &Item : Photo.Items) {
      Csv += Line({Name, Item.Name, Item.Measured, Item.Required, Verdict(Item.Passed)});
    }
  }
  return Csv;
}

QStringList CheckSummaryLines(const TFolderCheck &Check) {
  QStringList Lines;
  if (!Check.Standard.isEmpty()) {
    Lines.append(QStringLiteral("没有给 --preset 或 --size：按“%1”的规格检查").arg(Check.Standard));
  }
  const int Total = static_cast<int>(Check.Photos.size());
  if (Total == 0) {
    Lines.append(QStringLiteral("文件夹里没有 .jpg 照片：%1").arg(Check.Folder));
  } else {
    Lines.append(QStringLiteral("共 %1 张：通过 %2 张，不通过 %3 张")
                     .arg(Total)
                     .arg(Total - Check.FailedCount())
                     .arg(Check.FailedCount()));
  }
  for (const TCheckReport &Photo : Check.Photos) {
    if (!Photo.Passed()) {
      Lines.append(QStringLiteral("%1：%2").arg(
          QFileInfo(Photo.FileName).fileName(),
          Photo.Error.isEmpty() ? Photo.FailedNames().join(QStringLiteral("、")) : Photo.Error));
    }
  }
  if (Check.UnlistedNames > 0) {
    Lines.append(QStringLiteral("有 %1 个文件的文件名不是 UTF-8 编码，未检查；请把它们改名")
                     .arg(Check.UnlistedNames));
  }
  if (!Check.CsvFile.isEmpty()) {
    Lines.append(QStringLiteral("报告：%1").arg(Check.CsvFile));
  } else if (!Check.CsvError.isEmpty()) {
    Lines.append(QStringLiteral("报告没有写出：%1").arg(Check.CsvError));
  }
  return Lines;
}

} // namespace quadrel
