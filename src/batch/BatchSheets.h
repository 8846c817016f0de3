// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The print sheets of a batch run, in the output folder's 排版/: one for each ID photo
// ({name}-排版.jpg), or, mixed, sheets filled with different photos in the order of their names
// (排版-1.jpg, 排版-2.jpg …) for a class. A mixed sheet is written as soon as the photos before it
// are done, so only one sheet's crops wait in memory, whatever the folder's size.

#include "BatchSettings.h"
#include "PrintSheet.h"
#include "kelTrash.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

namespace quadrel {

// The density the sheets are written at: what the photo labs print.
inline constexpr int BatchSheetDpi = 300;

class TBatchSheets {
public:
  // IsInput tells whether a path is one of the run's photos, which a sheet never replaces.
  TBatchSheets(const TBatchSettings &Settings, QString OutputFolder, int Total, const TTrash &Trash,
               std::function<bool(const QString &)> IsInput);

  // From the workers, once for each photo, in any order: Crop is what was written to
  // OutputFile, or null when nothing was. Says why the photo's own sheet was not written.
  QString PhotoDone(int Index, const QString &OutputFile, const QImage &Crop);
  // After the workers: the last mixed sheet, however full.
  void Finish();

  // Once the workers are done.
  const QStringList &Written() const { return FWritten; }
  const QStringList &Errors() const { return FErrors; }

private:
  void Write(const std::vector<QImage> &Copies, const QString &FileName);
  // With FLock held: the workers that finish meanwhile wait, so the sheets keep their order.
  void WriteMixed();

  const TBatchSettings &FSettings;
  QString FOutputFolder;
  const TTrash &FTrash;
  std::function<bool(const QString &)> FIsInput;
  TSheetLayout FLayout;
  std::mutex FLock;             // the mixed sheets' state
  std::mutex FListLock;         // FWritten and FErrors
  std::vector<int> FDone;       // per photo: 0 waiting, 1 done; mixed only
  std::vector<QImage> FCrops;   // per photo until its sheet is written; mixed only
  int FNext = 0;                // the first photo not yet taken onto a sheet
  std::vector<QImage> FPending; // the sheet being filled
  int FSheets = 0;
  QStringList FWritten;
  QStringList FErrors;
};

} // namespace quadrel
