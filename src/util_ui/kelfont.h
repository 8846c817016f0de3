// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace quadrel {

// The windows' font: 宋体 where it is installed, else the closest CJK serif, else a CJK sans.
QFont SongFont(int PixelSize);

} // namespace quadrel
