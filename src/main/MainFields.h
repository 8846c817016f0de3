// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the main window's fields the way every command reads them.

#include "SizePresets.h"

class QComboBox;
class QLineEdit;

namespace quadrel {

// Larger pictures than this are refused before anything is allocated.
inline constexpr int MaxSide = 16384;

// The output width or height in Edit; throws when it is not 1..MaxSide.
int OutputSide(const QLineEdit *Edit);

// The size table's row chosen in Box (ComboBox1).
const TSizePreset &ChosenPreset(const QComboBox *Box);

} // namespace quadrel
