#pragma once

// Which photos beside the shown one are worth drawing ahead: the view cache draws at one view
// size, so only neighbours whose view at this zoom has the shown photo's size are asked for.

#include "kelGDI.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace quadrel {

struct TNeighbourQuery {
  int Shown = -1;
  int Step = 1; // the direction the user steps in
  int Ahead = 1;
  int Zoom = 100;
  bool Turned = false; // photos are shown turned by their EXIF orientation
  int ViewWidth = 0;
  int ViewHeight = 0;
};

QStringList NeighboursToDraw(const QStringList &Files, const TNeighbourQuery &Query);

// The view's own drawing, as the cache's workers do it; Turned is read at each draw. It gives
// up once Stop is set.
TDrawOutcome DrawView(const QString &FileName, QImage &View, bool Turned,
                      const std::atomic<bool> &Stop);

} // namespace quadrel
