// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckController.h"

#include "CropEngine.h"
#include "kelerror.h"

#include <QTemporaryDir>

namespace quadrel {

TCheckController::TCheckController(QObject *Context, std::shared_ptr<TFaceModels> Models,
                                   TDone Done)
    : FDone(std::move(Done)), FWorker(std::make_shared<TWorker>()),
      FJob(
          Context,
          [this](const TCheckRequest &Request, TCheckReport &&Report) { FDone(Request, Report); },
          [this](const TCheckRequest &Request, const QString &Error) {
            FDone(Request, TCheckReport{{}, Error, {}});
          }) {
  FWorker->Models = std::move(Models);
}

TCheckController::~TCheckController() = default;

void TCheckController::Run(const TCheckRequest &Request,
                           std::function<TCheckReport(TWorker &)> Job) {
  FJob.Request(Request, [Worker = FWorker, Job = std::move(Job)] {
    if (!Worker->Checker) {
      Worker->Checker = std::make_unique<TPhotoChecker>(Worker->Models);
    }
    return Job(*Worker);
  });
}

void TCheckController::CheckCrop(const TCheckRequest &Request, const QImage &Crop, int Quality,
                                 int Dpi, const TCheckRules &Rules, QRect Inside) {
  Run(Request, [Crop, Quality, Dpi, Rules, Inside](TWorker &Worker) {
    if (!Worker.Folder) {
      Worker.Folder = std::make_unique<QTemporaryDir>();
    }
    if (!Worker.Folder->isValid()) {
      throw EKelError(QStringLiteral("不能创建临时文件夹：%1").arg(Worker.Folder->errorString()));
    }
    const QString File = Worker.Folder->filePath(QStringLiteral("crop.jpg"));
    SaveCrop(Crop, Quality, Dpi, File, nullptr);
    return Worker.Checker->Check(File, Rules, Inside);
  });
}

void TCheckController::CheckFile(const TCheckRequest &Request, const QString &FileName,
                                 const TCheckRules &Rules, QRect Inside) {
  Run(Request, [FileName, Rules, Inside](TWorker &Worker) {
    return Worker.Checker->Check(FileName, Rules, Inside);
  });
}

} // namespace quadrel
