// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 自动定位 and 自动: the placer is asked for the shown photo at the fields' size and rule, and
// its zoom and frame are taken only while the photo, size and turn are still the ones asked for.

#include "AutoPlacer.h"

#include <QObject>

namespace quadrel {

class TMainFields;
class TWorkingState;

class TPlacementControl : public QObject {
  Q_OBJECT
public:
  TPlacementControl(const TMainFields &Fields, TWorkingState &State);

  // 自动定位 for the shown photo.
  void Place();
  // With 自动 on, a photo the user steps to is placed as if 自动定位 were clicked.
  void PlaceIfAutomatic();
  // Loads the face models ahead of the first placement; a notice of theirs goes to Status.
  void Preload();
  // Forgets the placement asked for: after a save, or when the photo changes.
  void Cancel() { FPlacer.Cancel(); }
  std::shared_ptr<TFaceModels> Models() const { return FPlacer.Models(); }

Q_SIGNALS:
  void Status(const QString &Text);
  // The selector holds the frame found; the view is to take Zoom and show the photo again.
  void Placed(int Zoom);

private:
  void Done(const TPlaceRequest &Request, const TFrameResult &Result);

  const TMainFields &FFields;
  TWorkingState &FState;
  TAutoPlacer FPlacer;
};

} // namespace quadrel
