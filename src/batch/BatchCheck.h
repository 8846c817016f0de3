// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ID photos that already exist, made by this program or any other, checked against a standard:
// `Quadrel --check FOLDER --preset NAME`. Each photo goes to a pool of worker threads with a
// checker each, sharing one set of face models; the report goes into 检查报告.csv in the folder.

#include "BatchSettings.h"
#include "CheckReport.h"
#include "FaceDetector.h"
#include "PhotoCheck.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace quadrel {

struct TFolderCheck {
  QString Folder;
  QString CsvFile;                  // 检查报告.csv, once written
  QString CsvError;                 // why it could not be written
  std::vector<TCheckReport> Photos; // in list order
  int UnlistedNames = 0;            // .jpg files left out: their names are not UTF-8
  // The standard checked against, named in the summary and each report row when the user
  // named none; empty otherwise.
  QString Standard;

  // Photos that fail an item or could not be read.
  int FailedCount() const;
};

inline const QString CheckReportFileName = QStringLiteral("检查报告.csv");

// What the settings' preset asks of their ID photos, at their size when the preset is the
// user's own.
TCheckRules BatchCheckRules(const TBatchSettings &Settings);

// Checks every .jpg photo of Folder as the batch lists them, on Jobs threads (0: one per core).
// Throws EKelError when Folder is not a folder or the face models cannot be loaded.
// SayStandard: the user named no standard, so the report says which one was used.
TFolderCheck CheckFolder(const QString &Folder, const TCheckRules &Rules, int Jobs = 0,
                         std::shared_ptr<TFaceModels> Models = {}, bool SayStandard = false);

// UTF-8, a header row, then one row per item of each photo: file, item, measured, required,
// result; a photo that could not be read gets one row with its error.
QByteArray CheckCsv(const TFolderCheck &Check);

// The counts, each failing photo with its failed items, and where the report went.
QStringList CheckSummaryLines(const TFolderCheck &Check);

} // namespace quadrel
