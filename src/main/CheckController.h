// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the window's checks (规格检查) off the GUI thread, one at a time, and hands back only the
// report of the newest request: of the crop about to be saved, written first as a save writes
// it into a folder of its own so that its density and file size are the file's; or of a file
// just saved.

#include "FaceDetector.h"
#include "PhotoCheck.h"
#include "kelLatestJob.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace quadrel {

struct TCheckRequest {
  QString FileName; // the photo shown when it was asked for
  int Index = -1;   // in the photo list
  bool AfterSave = false;
  // The rules it was checked by: the preset's name and the size asked for.
  QString Preset;
  QSize Size;
};

class TCheckController {
public:
  using TDone = std::function<void(const TCheckRequest &Request, const TCheckReport &Report)>;

  // Context receives Done on its thread and must outlive the controller.
  TCheckController(QObject *Context, std::shared_ptr<TFaceModels> Models, TDone Done);
  ~TCheckController();
  TCheckController(const TCheckController &) = delete;
  TCheckController &operator=(const TCheckController &) = delete;

  // Supersede whatever is still running or queued.
  // Inside: the part of Crop that holds the photo's pixels; the rest is padding.
  void CheckCrop(const TCheckRequest &Request, const QImage &Crop, int Quality, int Dpi,
                 const TCheckRules &Rules, QRect Inside = {});
  void CheckFile(const TCheckRequest &Request, const QString &FileName, const TCheckRules &Rules,
                 QRect Inside = {});

private:
  // Built on the worker the first time; the folder the crops are written into goes with it.
  struct TWorker {
    std::shared_ptr<TFaceModels> Models;
    std::unique_ptr<TPhotoChecker> Checker;
    std::unique_ptr<QTemporaryDir> Folder;
  };
  void Run(const TCheckRequest &Request, std::function<TCheckReport(TWorker &)> Job);

  TDone FDone;
  std::shared_ptr<TWorker> FWorker;
  // Declared last: it goes first and waits for the running job, which uses FWorker.
  TLatestJob<TCheckRequest, TCheckReport> FJob;
};

} // namespace quadrel
