// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sheet dialog's preview, drawn off the GUI thread: an A4 sheet at 300 dpi takes longer
// than a frame. Only the newest request's picture comes back.

#include "SheetOutput.h"
#include "kelLatestJob.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QObject;

namespace quadrel {

struct TSheetPicture {
  QImage Picture; // the whole sheet, fitted into the box asked for
  QString Error;
};

class TSheetPreview {
public:
  using TDone = std::function<void(const TSheetPicture &Picture)>;

  // Context receives Done on its thread and must outlive the preview.
  TSheetPreview(QObject *Context, TDone Done);

  // Supersedes whatever is still running or queued.
  void Render(const TSheetLayout &Layout, const TSheetSource &Source, bool CutLines, QSize Box);

private:
  TDone FDone;
  // Declared last: it goes first and waits for the running job.
  TLatestJob<unsigned, TSheetPicture> FJob;
  unsigned FSerial = 0;
};

} // namespace quadrel
