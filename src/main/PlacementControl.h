// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 自动定位 and 自动: the window asks the placer for the shown photo at the chosen size and rule,
// and takes the zoom and frame it answers only while the photo, size and turn are still the ones
// asked for.

#include "AutoPlacer.h"
#include "MainFields.h"
#include "ui_Form_main.h"

#include <functional>

namespace quadrel {

class TWorkingState;

class TPlacementControl {
public:
  // ShowPhoto draws the current photo with the frame; Status writes the status line.
  TPlacementControl(QObject *Context, const Ui::Form_main &Ui, const TMainFields &Fields,
                    TWorkingState &State, std::function<void()> ShowPhoto,
                    std::function<void(const QString &)> Status);

  // 自动定位 for the shown photo.
  void Place();
  // With 自动 on, a photo the user steps to is placed as if 自动定位 were clicked.
  void PlaceIfAutomatic();
  // Loads the face models ahead of the first placement; a notice of theirs goes to the status.
  void Preload();
  void Cancel() { FPlacer.Cancel(); }
  std::shared_ptr<TFaceModels> Models() const { return FPlacer.Models(); }

private:
  void Done(const TPlaceRequest &Request, const TFrameResult &Result);

  const Ui::Form_main &FUi;
  const TMainFields &FFields;
  TWorkingState &FState;
  std::function<void()> FShowPhoto;
  std::function<void(const QString &)> FStatus;
  TAutoPlacer FPlacer;
};

} // namespace quadrel
