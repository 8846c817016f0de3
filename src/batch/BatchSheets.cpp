// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchSheets.h"

#include "CropEngine.h"
#include "kelPaintPicture.h"
#include "kelerror.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace quadrel {

TBatchSheets::TBatchSheets(const TBatchSettings &Settings, QString OutputFolder, int Total,
                           const TTrash &Trash, std::function<bool(const QString &)> IsInput)
    : FSettings(Settings), FOutputFolder(std::move(OutputFolder)), FTrash(Trash),
      FIsInput(std::move(IsInput)) {
  TSheetRequest Request;
  Request.PaperWidthMm = Settings.SheetPaper->WidthMm;
  Request.PaperHeightMm = Settings.SheetPaper->HeightMm;
  Request.Dpi = BatchSheetDpi;
  FLayout = LayOutSheet(Request, PrintMm(Settings.Width, Settings.Dpi, BatchSheetDpi),
                        PrintMm(Settings.Height, Settings.Dpi, BatchSheetDpi));
  if (Settings.SheetMix) {
    FDone.assign(static_cast<std::size_t>(Total), 0);
    FCrops.resize(static_cast<std::size_t>(Total));
  }
}

void TBatchSheets::Write(const std::vector<QImage> &Copies, const QString &FileName) {
  if (FLayout.Cells.empty()) {
    throw EKelError(QStringLiteral("%1 的纸上放不下一张照片").arg(FSettings.SheetPaper->Name));
  }
  if (FIsInput(FileName)) {
    throw EKelError(QStringLiteral("%1 是要处理的照片，排版图不覆盖它").arg(FileName));
  }
  const QString Folder = QFileInfo(FileName).path();
  if (!QDir().mkpath(Folder)) {
    throw EKelError(QStringLiteral("不能创建文件夹 %1").arg(Folder));
  }
  QImage Sheet;
  // On the budget's thread, Qt's smooth scaling would start threads of its pool beside it.
  WithoutQtFanOut([&] { Sheet = RenderSheet(FLayout, Copies, true); });
  SaveCrop(Sheet, FSettings.Quality, BatchSheetDpi, FileName, &FTrash, TLinks::Refuse);
  const std::lock_guard Lock(FListLock);
  FWritten.append(FileName);
}

QString TBatchSheets::PhotoDone(int Index, const QString &OutputFile, const QImage &Crop) {
  if (!FSettings.SheetMix) {
    if (Crop.isNull()) {
      return {};
    }
    const QFileInfo Output(OutputFile);
    try {
      Write(std::vector<QImage>(FLayout.Cells.size(), Crop), SheetFolderIn(Output.path()) + u'/' +
                                                                 Output.completeBaseName() +
                                                                 QStringLiteral("-排版.jpg"));
    } catch (const EKelError &Error) {
      return QStringLiteral("排版图没有写出：%1").arg(Error.Message());
    } catch (const std::bad_alloc &) {
      return QStringLiteral("排版图没有写出：内存不足");
    }
    return {};
  }
  const std::lock_guard Lock(FLock);
  FDone[static_cast<std::size_t>(Index)] = 1;
  FCrops[static_cast<std::size_t>(Index)] = Crop;
  while (FNext < static_cast<int>(FDone.size()) && FDone[static_cast<std::size_t>(FNext)] != 0) {
    QImage &Next = FCrops[static_cast<std::size_t>(FNext++)];
    if (!Next.isNull()) {
      FPending.push_back(std::exchange(Next, QImage()));
    }
    if (!FPending.empty() && FPending.size() >= FLayout.Cells.size()) {
      WriteMixed();
    }
  }
  return {};
}

void TBatchSheets::WriteMixed() {
  const QString Name =
      SheetFolderIn(FOutputFolder) + u'/' + QStringLiteral("排版-%1.jpg").arg(++FSheets);
  const std::vector<QImage> Copies = std::exchange(FPending, {});
  QString Problem;
  try {
    Write(Copies, Name);
  } catch (const EKelError &Error) {
    Problem = Error.Message();
  } catch (const std::bad_alloc &) {
    Problem = QStringLiteral("内存不足");
  }
  if (!Problem.isEmpty()) {
    const std::lock_guard Lock(FListLock);
    FErrors.append(
        QStringLiteral("排版图 %1 没有写出：%2").arg(QFileInfo(Name).fileName(), Problem));
  }
}

void TBatchSheets::Finish() {
  if (!FSettings.SheetMix) {
    return;
  }
  const std::lock_guard Lock(FLock);
  if (!FPending.empty()) {
    WriteMixed();
  }
}

} // namespace quadrel
