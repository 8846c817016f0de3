// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchReview.h"

#include "StatusText.h"

namespace quadrel {

QStringList TBatchReview::FileNames() const {
  QStringList Names;
  for (const TReviewPhoto &Photo : Photos) {
    Names.append(Photo.FileName);
  }
  return Names;
}

const TReviewPhoto *TBatchReview::Find(const QString &FileName) const {
  for (const TReviewPhoto &Photo : Photos) {
    if (Photo.FileName == FileName) {
      return &Photo;
    }
  }
  return nullptr;
}

TBatchReview ReviewOf(const TBatchSettings &Settings, const TBatchReport &Report) {
  TBatchReview Review{Settings, {}};
  const QStringList Flagged = Report.FlaggedPhotos();
  for (const TPhotoResult &Photo : Report.Photos) {
    if (!Flagged.contains(Photo.FileName)) {
      continue;
    }
    QStringList Reasons;
    if (Photo.Placement.Flags != 0) {
      Reasons.append(StatusText(Photo.Placement));
    }
    if (Photo.BackgroundRefused && !Photo.Background.isEmpty()) {
      Reasons.append(Photo.Background);
    }
    Review.Photos.push_back(
        {Photo.FileName, Photo.OutputFile, Photo.Placement, Reasons.join(QStringLiteral("；"))});
  }
  return Review;
}

} // namespace quadrel
