// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchLaunch.h"

namespace quadrel {

// Runs the batch dialog modally and returns its review only if it was accepted, which ReviewClick
// does.
std::optional<TBatchReview> RunBatchDialog(QWidget *Owner, const TBatchLaunch &Launch) {
  TBatchDialog Dialog(Launch.Folder, Launch.PresetIndex, Launch.Quality, Owner, Launch.Options);
  if (Dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return Dialog.Review();
}

} // namespace quadrel
