// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckController.h"

#include "CropEngine.h"
#include "kelerror.h"

#include <QTemporaryDir>

namespace quadrel {

TCheckController::TCheckController(QObject *Context, std::shared_ptr<TFaceModels> Models,
                                   TDone Done)
    : FContext(Context), FDone(std::move(Done)), FWorker(std::make_shared<TWorker>()) {
  FWorker->Models = std::move(Models);
}

TCheckController::~TCheckController() = default;

void TCheckController::Run(const TCheckRequest &Request,
                           std::function<TCheckReport(TWorker &)> Job) {
  const unsigned Generation = ++FGeneration;
  // One worker: a request still waiting is no longer wanted.
  FQueue.Clear();
  std::shared_ptr<TWorker> Worker = FWorker;
  FQueue.Run<TCheckReport>(
      [Worker, Job = std::move(Job)] {
        try {
          if (!Worker->Checker) {
            Worker->Checker = std::make_unique<TPhotoChecker>(Worker->Models);
          }
          return Job(*Worker);
        } catch (...) {
          return TCheckReport{{}, CurrentErrorMessage(), {}};
        }
      },
      FContext,
      [this, Generation, Request](TCheckReport Report) {
        if (Generation == FGeneration) {
          FDone(Request, Report);
        }
      });
}

void TCheckController::CheckCrop(const TCheckRequest &Request, const QImage &Crop, int Quality,
                                 int Dpi, const TCheckRules &Rules) {
  Run(Request, [Crop, Quality, Dpi, Rules](TWorker &Worker) {
    if (!Worker.Folder) {
      Worker.Folder = std::make_unique<QTemporaryDir>();
    }
    if (!Worker.Folder->isValid()) {
      throw EKelError(QStringLiteral("不能创建临时文件夹：%1").arg(Worker.Folder->errorString()));
    }
    const QString File = Worker.Folder->filePath(QStringLiteral("crop.jpg"));
    SaveCrop(Crop, Quality, Dpi, File, nullptr);
    return Worker.Checker->Check(File, Rules);
  });
}

void TCheckController::CheckFile(const TCheckRequest &Request, const QString &FileName,
                                 const TCheckRules &Rules) {
  Run(Request,
      [FileName, Rules](TWorker &Worker) { return Worker.Checker->Check(FileName, Rules); });
}

} // namespace quadrel
