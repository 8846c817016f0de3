// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which photos beside the shown one are worth drawing ahead: the view cache draws at one view
// size, so only neighbours whose view at this zoom has the shown photo's size are asked for.

#include "kelViewDescription.h"

#include <QStringList>
#include <vector>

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

// The neighbours' views, most wanted first.
std::vector<TViewDescription> NeighboursToDraw(const QStringList &Files,
                                               const TNeighbourQuery &Query);

} // namespace quadrel
