// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReviewControl.h"

#include "BackgroundChoice.h"
#include "SizePresets.h"
#include "WorkingState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace quadrel {

// Swaps the window's fields for those of a batch and back again. Begin stores the fields and the
// shown photo, replaces the working list with the flagged photos and writes the batch's settings.
// Current looks up the shown photo's entry, and End drops the review and writes the stored fields
// back. Read and Write are the two halves of that swap.
TReviewControl::TReviewControl(const TControls &Controls, TWorkingState &State)
    : F(Controls), FState(State) {}

bool TReviewControl::Begin(TBatchReview Review) {
  if (Review.Photos.empty()) {
    return false;
  }
  // A second Begin during a review keeps the first snapshot, because the fields now hold a batch's
  // settings and not the user's.
  if (!FReview) {
    FBefore = Read();
    FShownBefore = FState.HasCurrent() ? FState.FileList()[FState.CurIndex()] : QString();
  }
  const TBatchSettings &Batch = Review.Settings;
  TFields Fields;
  const auto &Presets = SizePresets();
  // The index is the preset's offset in the table, so the pointer has to point into SizePresets()
  // itself; without a preset the last entry is selected.
  Fields.Preset = Batch.Preset ? static_cast<int>(Batch.Preset - Presets.data())
                               : static_cast<int>(Presets.size()) - 1;
  Fields.Width = QString::number(Batch.Width);
  Fields.Height = QString::number(Batch.Height);
  Fields.Quality = QString::number(Batch.Quality);
  Fields.MinKb = Batch.Limit.MinKb > 0 ? QString::number(Batch.Limit.MinKb) : QString();
  Fields.MaxKb = Batch.Limit.MaxKb > 0 ? QString::number(Batch.Limit.MaxKb) : QString();
  Fields.AsShown = Batch.AsShown;
  Fields.Background = Batch.Background;
  // Taken before Review is moved from on the next line.
  const QStringList Photos = Review.FileNames();
  FReview = std::move(Review);
  FState.NewList(Photos);
  Write(Fields);
  return true;
}

const TReviewPhoto *TReviewControl::Current() const {
  if (!FReview || !FState.HasCurrent()) {
    return nullptr;
  }
  return FReview->Find(FState.FileList()[FState.CurIndex()]);
}

QString TReviewControl::End() {
  if (!FReview) {
    return {};
  }
  // Reset before Write, so that Active() is already false for the handlers that the field changes
  // set off.
  FReview.reset();
  Write(FBefore);
  return FShownBefore;
}

TReviewControl::TFields TReviewControl::Read() const {
  return {F.Width->text(),
          F.Height->text(),
          F.Quality->text(),
          F.MinKb->text(),
          F.MaxKb->text(),
          F.Preset->currentIndex(),
          BackgroundOf(F.Background),
          F.AsShown->isChecked()};
}

void TReviewControl::Write(const TFields &Fields) {
  F.Width->setText(Fields.Width);
  F.Height->setText(Fields.Height);
  // After the size, which on its own would make the preset 自定义.
  F.Preset->setCurrentIndex(Fields.Preset);
  F.Quality->setText(Fields.Quality);
  F.MinKb->setText(Fields.MinKb);
  F.MaxKb->setText(Fields.MaxKb);
  F.AsShown->setChecked(Fields.AsShown);
  {
    // Not as a pick: 自定义 would ask for a colour it already has.
    const QSignalBlocker Quiet(F.Background);
    SelectBackground(F.Background, Fields.Background);
  }
  Q_EMIT BackgroundSet();
}

} // namespace quadrel
