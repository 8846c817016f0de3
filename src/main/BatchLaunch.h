// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 批量处理 from the main window: the dialog starts with the window's folder, size table row,
// size, quality and turn, and shares the window's face models.

#include "FaceDetector.h"
#include "ui_Form_main.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace quadrel {

class TBatchLaunch {
public:
  TBatchLaunch(QWidget *Owner, const Ui::Form_main &Ui) : FOwner(Owner), FUi(Ui) {}

  // Runs the dialog; the photos the batch flagged when the user chose 逐张检查, else nothing.
  std::optional<QStringList> Run(std::shared_ptr<TFaceModels> Models) const;

private:
  QWidget *FOwner;
  const Ui::Form_main &FUi;
};

} // namespace quadrel
