// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AutoFrame.h"
#include "CheckReport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quadrel {

enum class TPhotoOutcome {
  Written, // its crop is in the output folder (with its flags, when flagged ones are written)
  Flagged, // its placement needs a look: listed, not written
  Failed,  // it could not be read, placed or written: Error says why
  NotDone, // the run was stopped before it
};

struct TPhotoResult {
  QString FileName;   // the photo
  QString OutputFile; // where its crop goes
  TPhotoOutcome Outcome = TPhotoOutcome::NotDone;
  TFrameResult Placement;
  double FaceWidth = 0; // in crop pixels, 0 without a face
  // Under a file-size window, once written: the quality the search chose and the file's size.
  int Quality = 0;
  qint64 Bytes = 0;
  bool BelowMinimum = false; // 文件小于下限: even the asked quality makes a smaller file
  QString Error;
  std::optional<TCheckReport> Check; // of the file written, when a check was asked for
  QString Background; // what 底色 did, when a colour was asked and the photo got that far
  bool BackgroundRefused = false; // its backdrop is not plain, or no face: flagged for that
};

struct TBatchReport {
  QString InputFolder;
  QString OutputFolder;
  QString CsvFile;                  // 报告.csv in the output folder, once written
  QString CsvError;                 // why it could not be written
  QString CsvRefused;               // why 报告.csv was not used (a link): CsvFile is another name
  QString ProgressError;            // what the progress callback threw; it was not called again
  std::vector<TPhotoResult> Photos; // in list order
  int UnlistedNames = 0;            // .jpg files left out: their names are not UTF-8
  bool Cancelled = false;
  bool Checked = false;     // each photo written was checked against the preset
  QStringList Sheets;       // the print sheets written
  QStringList SheetErrors;  // mixed sheets not written, and why
  bool SizeLimited = false; // the run had a file-size window: the CSV gives quality and size

  // Photos written whose check did not pass.
  int CheckFailedCount() const;
  bool BackgroundAsked = false; // the report then has a column 底色

  int Count(TPhotoOutcome Outcome) const;
  int CountBelowMinimum() const;
  // Photos whose placement carries Flag, written or not.
  int CountFlag(TFrameFlags Flag) const;
  // Every photo with a flagged placement or background, for a look in the window, in list order.
  QStringList FlaggedPhotos() const;
  bool AllWritten() const;
};

inline const QString ReportFileName = QStringLiteral("报告.csv");

// UTF-8, a header row, then one row per photo: file, result, zoom, frame, face width, flags,
// output file and error; under a file-size window the quality and the size in KB; after a check,
// 检查 too: 通过, or the items that failed; what 底色 did when a colour was asked.
QByteArray ReportCsv(const TBatchReport &Report);

// One CSV field: RFC 4180 quoting, and a text a spreadsheet would take for a formula gets a
// leading apostrophe, so that a photo's name cannot run one.
QByteArray CsvField(const QString &Text);

// A few lines for the user: the counts, the flags by reason, each failure with its message.
QStringList SummaryLines(const TBatchReport &Report);
QString SummaryText(const TBatchReport &Report);

} // namespace quadrel
