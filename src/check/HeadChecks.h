// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CheckReport.h"
#include "PlacementRules.h"

#include <QSize>
#include <vector>

namespace quadrel {

// The head's size and place in a finished ID photo by Rule's head rules, Face measured in its
// own pixels, and the eye line's tilt. Every rule the check judges gets an item: without a Face
// each says "未能测量" with NoFace as the reason, and a hair top the scan did not find is not
// guessed at, so what rests on it is not measured either.
std::vector<TCheckItem> HeadItems(const TFaceMeasure *Face, QSize Photo, TPlacementRule Rule,
                                  const QString &NoFace);

// "未能测量（Reason）": an item that did not pass because it could not be measured.
TCheckItem Unmeasured(const QString &Name, const QString &Required, const QString &Reason);

} // namespace quadrel
