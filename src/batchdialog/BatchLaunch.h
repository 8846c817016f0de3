// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 批量处理 from the main window: the dialog starts with the window's folder, size table row,
// quality and the options it hands on (size, turn, 底色, the shared face models).

#include "BatchDialog.h"

#include <QStringList>
#include <optional>

namespace quadrel {

struct TBatchLaunch {
  QString Folder;
  int PresetIndex = 0; // into SizePresets()
  int Quality = 90;
  TBatchDialogOptions Options;
};

// Runs the dialog over Owner; the photos the batch flagged, with its settings, when the user
// chose 逐张检查, else nothing.
std::optional<TBatchReview> RunBatchDialog(QWidget *Owner, const TBatchLaunch &Launch);

} // namespace quadrel
