// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 逐张检查 after a batch: the photos it flagged, each with where the batch placed it, why it was
// flagged and where its ID photo goes, under the settings the batch ran with.

#include "BatchReport.h"
#include "BatchSettings.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace quadrel {

struct TReviewPhoto {
  QString FileName;
  QString OutputFile; // the batch's file for it: in its output folder, or the photo itself
  TFrameResult Placement;
  QString Reason; // what the report says of it
};

struct TBatchReview {
  TBatchSettings Settings;
  std::vector<TReviewPhoto> Photos; // in list order

  QStringList FileNames() const;
  // The photo's entry, or nullptr when FileName is none of the review's.
  const TReviewPhoto *Find(const QString &FileName) const;
};

TBatchReview ReviewOf(const TBatchSettings &Settings, const TBatchReport &Report);

} // namespace quadrel
