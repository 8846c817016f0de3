// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelTypes.h"

#include <QImage>
#include <functional>

namespace quadrel {

// Maps Picture onto the parallelogram P0 (upper-left), P1 (upper-right), P2 (lower-left) of
// Target with QPainter, area-averaged first where it shrinks: the drawing's route for whatever
// its scanline route leaves.
void PaintPicture(QImage &Target, QImage Picture, TPoint P0, TPoint P1, TPoint P2);

// Runs Work where Qt's smooth scaling and transformed drawing do not spread over Qt's global
// pool: on the GUI thread or one of that pool's threads as it is, else on one of the pool's
// threads alone, waited for. Rethrows what Work throws.
void WithoutQtFanOut(const std::function<void()> &Work);

} // namespace quadrel
