// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 底色 in the window: each complete draw of the shown photo is put on the colour chosen, off the
// GUI thread, and the composite replaces the view's pixels while the view, the colour and the
// photo are still those it was made for, so the crop cut from the view carries the new
// background.

#include "BackgroundSwap.h"

#include <QObject>
#include <optional>

namespace quadrel {

class TMainFields;
class TPhotoView;
class TViewControl;
class TWorkingState;
struct TViewDescription;

class TBackgroundControl : public QObject {
  Q_OBJECT
public:
  TBackgroundControl(const TMainFields &Fields, const TWorkingState &State, TPhotoView &Image,
                     TViewControl &View, std::shared_ptr<TFaceModels> Models);

  // After the 底色 entry changed: the photo is drawn again as it is, and the colour, if any,
  // goes over it when its matte is ready.
  void ColourChanged();
  // After the view shows Plan's photo as drawn: asks for it on the chosen colour.
  void Drawn(const TViewDescription &Plan);
  // The result on its way is dropped.
  void Cancel() { FSwap.Cancel(); }

Q_SIGNALS:
  void Status(const QString &Text);
  // The photo shown is another view now; what the status line said of the last one is gone.
  void StatusCleared();

private:
  void Done(const TBackgroundRequest &Request, const TBackgroundResult &Result);

  const TMainFields &FFields;
  const TWorkingState &FState;
  TPhotoView &FImage;
  TViewControl &FView;
  // What the view's pixels were last put on a background for (or found unfit for it).
  std::optional<TBackgroundRequest> FShown;
  TBackgroundSwap FSwap;
};

} // namespace quadrel
