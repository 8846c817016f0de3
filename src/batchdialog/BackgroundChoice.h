// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 底色 list of the window and of the batch dialog: 保持原样, 白色, 蓝色, 红色 and 自定义…,
// which asks for a colour and then shows it as its hex.

#include <QRgb>
#include <functional>
#include <optional>

class QComboBox;

namespace quadrel {

struct TSizePreset;

// The colour chooser: true with Colour set on OK; Colour comes in as the one chosen last.
using TColourChooser = std::function<bool(QRgb &Colour)>;

void FillBackgroundBox(QComboBox *Box);
// White, blue and red take Preset's own shade where it names one, and their plain values
// otherwise; true when the entry shown changed its colour.
bool TakePresetShades(QComboBox *Box, const TSizePreset &Preset);
// The colour chosen; none keeps the photos as they are.
std::optional<QRgb> BackgroundOf(const QComboBox *Box);
// Selects Colour, as 自定义 when it is none of the named ones.
void SelectBackground(QComboBox *Box, std::optional<QRgb> Colour);
// After the user picked an entry: 自定义… asks Choose for the colour; cancelled, the entry
// Previous is selected again and false comes back. Previous then becomes the entry chosen.
bool TakeBackgroundPick(QComboBox *Box, int &Previous, const TColourChooser &Choose);

} // namespace quadrel
