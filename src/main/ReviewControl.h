// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 逐张检查 after a batch: the window takes on the batch's size, preset, quality, turn and 底色,
// lists the photos it flagged, shows each as the batch placed it and saves it where the batch
// would have written it. Leaving gives the window back its fields and the photo it showed.

#include "BatchReview.h"

#include <QObject>
#include <QRgb>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quadrel {

class TWorkingState;

class TReviewControl : public QObject {
  Q_OBJECT
public:
  // The fields the batch's settings go into, as the window names them.
  struct TControls {
    QLineEdit *Width = nullptr;      // Edit2
    QLineEdit *Height = nullptr;     // Edit3
    QLineEdit *Quality = nullptr;    // Edit4
    QLineEdit *MinKb = nullptr;      // Edit5
    QLineEdit *MaxKb = nullptr;      // Edit6
    QComboBox *Preset = nullptr;     // ComboBox1
    QComboBox *Background = nullptr; // ComboBox2
    QCheckBox *AsShown = nullptr;    // CheckBox2
  };

  TReviewControl(const TControls &Controls, TWorkingState &State);

  // Keeps what the window has, then lists Review's photos and sets the fields to its settings.
  // False when the batch flagged nothing.
  bool Begin(TBatchReview Review);
  bool Active() const { return FReview.has_value(); }
  // The shown photo's entry, while it is one of the review's.
  const TReviewPhoto *Current() const;
  // The window's fields as they were before Begin; the photo then shown comes back (empty
  // when there was none, or no review runs).
  QString End();

Q_SIGNALS:
  // 底色 was set without the user's pick: the colour goes over the photo as after a pick.
  void BackgroundSet();

private:
  struct TFields {
    QString Width, Height, Quality, MinKb, MaxKb;
    int Preset = 0;
    std::optional<QRgb> Background;
    bool AsShown = false;
  };
  TFields Read() const;
  void Write(const TFields &Fields);

  TControls F;
  TWorkingState &FState;
  std::optional<TBatchReview> FReview;
  TFields FBefore;
  QString FShownBefore;
};

} // namespace quadrel
