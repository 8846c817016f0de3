// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window makes of something dragged onto it: one folder or one .jpg photo is opened;
// anything else is refused, with the reason for the status line.

#include <QString>

class QMimeData;

namespace quadrel {

struct TDropChoice {
  QString Path;    // the folder or photo to open; empty when refused
  QString Refusal; // why not, when refused
};

TDropChoice ChooseDrop(const QMimeData *Data);

} // namespace quadrel
