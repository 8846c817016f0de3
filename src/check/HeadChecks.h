// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CheckReport.h"
#include "PlacementRules.h"

#include <QSize>
#include <vector>

namespace quadrel {

// The head's size and place in a finished ID photo by Rule, Face measured in its own pixels.
// A hair top the scan did not find is not guessed at: what rests on it is left out.
std::vector<TCheckItem> HeadItems(const TFaceMeasure &Face, QSize Photo, TPlacementRule Rule);

// The eye line's tilt.
TCheckItem RollItem(const TFaceMeasure &Face);

} // namespace quadrel
