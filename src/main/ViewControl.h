// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view's pixels: the shown photo at the track bar's zoom and 按拍摄方向显示's turn, taken
// from the views drawn ahead or drawn now, or left for the next turn of the event loop while
// the zoom moves or a held key steps on; and the neighbours worth drawing ahead.

#include "MainFields.h"
#include "kelViewDescription.h"
#include "kelselectimage1.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

namespace quadrel {

class TPhotoView;
class TViewCache;
class TWorkingState;

class TViewControl : public QObject {
  Q_OBJECT
public:
  // Draws into Image; draws that wait are run on this thread, and dropped when this goes.
  TViewControl(const TMainFields &Fields, TPhotoView &Image, TWorkingState &State,
               TViewCache &Cache);
  ~TViewControl() override;
  TViewControl(const TViewControl &) = delete;
  TViewControl &operator=(const TViewControl &) = delete;

  // The photo at Index with the selector's frame.
  void ShowPhoto(int Index);
  void ShowPhotoFrame(int Index, TSelectFrame Frame, bool WithFrame);
  // A step of one photo either way, from < or >.
  void StepTo(int Step);
  // After the track bar moved: the view follows it, drawing only the latest position.
  void ZoomMoved();
  // After 按拍摄方向显示 changed: the size read with the header changes with the turn.
  void TurnChanged();
  // Asks the view cache for the photos the user is likely to step to next, after the shown one
  // when the view waits for it.
  void PrefetchNeighbours(bool WithShown = false);

Q_SIGNALS:
  // Notices about the photo shown; empty: none.
  void Status(const QString &Text);
  // After a complete draw of Plan's photo.
  void Drawn(const TViewDescription &Plan);

private:
  // Leaves the view's pixels for the next turn of the event loop; later changes until then are
  // drawn in the same render.
  void QueueView();
  // The view of the current photo at the current zoom, unless a render since already drew it.
  void CatchUpView();
  // The view's size for the shown photo at the track bar's zoom.
  QSize ZoomedView() const;
  // The shown photo's view: its file, its size at the zoom and how it is turned.
  // Reads the photo's header when it is new to the view and updates the working state.
  TViewDescription PlanView(int Index);
  void DrawPlannedView(const TViewDescription &Plan, TSelectFrame Frame, bool WithFrame);
  // The shown photo's view at the zoom of the moment, from the working state.
  TViewDescription ShownView() const;

  // The calls queued for later go to it, so that none outlives this.
  QObject FQueued;
  const TMainFields &FFields;
  TPhotoView &FImage;
  TWorkingState &FState;
  TViewCache &FCache;
  // The shown photo's EXIF orientation (2..8), 0 when it is upright as stored.
  int FOrientation = 0;
  int FStep = 1; // the way the user last stepped
};

} // namespace quadrel
