// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CheckReport.h"
#include "ui_CheckDialog.h"

#include <QDialog>

namespace quadrel {

// The report of one check (规格检查), a row per item: what was measured, what the standard asks,
// 通过 or 不通过. It stays open beside the window; a new check fills it again.
class TCheckDialog : public QDialog, private Ui::CheckDialog {
public:
  explicit TCheckDialog(QWidget *Parent);

  // Standard: the preset's name, for the line above the table.
  void ShowReport(const QString &Standard, const TCheckReport &Report);
};

} // namespace quadrel
