// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundChoice.h"

#include "MatteSetup.h"
#include "SizePresets.h"

#include <QComboBox>
#include <iterator>

namespace quadrel {

// Keeps a background list in a combo box whose item data is each entry's colour: no data means the
// photos stay as they are, or a custom entry not yet given a colour. The custom entry is the last
// row, and the other functions count on that. They also count on the rows before it keeping the
// order of BackgroundEntries.
void FillBackgroundBox(QComboBox *Box) {
  for (const TBackgroundEntry &Entry : BackgroundEntries) {
    Box->addItem(QString::fromUtf8(Entry.Name),
                 Entry.Colour ? QVariant(*Entry.Colour) : QVariant());
  }
  Box->addItem(QString::fromUtf8(CustomBackgroundEntry));
}

bool TakePresetShades(QComboBox *Box, const TSizePreset &Preset) {
  const QVariant Before = Box->currentData();
  for (int I = 0; I < static_cast<int>(std::size(BackgroundEntries)); ++I) {
    const TBackgroundEntry &Entry = BackgroundEntries[I];
    if (Entry.Colour) {
      const QString Name = QString::fromUtf8(Entry.Name);
      // An entry the preset names no shade for goes back to its plain colour, so nothing is left
      // over from the preset before.
      Box->setItemData(I, PresetShade(Preset, Name).value_or(*Entry.Colour));
    }
  }
  return Box->currentData() != Before;
}

std::optional<QRgb> BackgroundOf(const QComboBox *Box) {
  const QVariant Colour = Box->currentData();
  if (!Colour.isValid()) {
    return std::nullopt;
  }
  return Colour.value<QRgb>();
}

namespace {

void SetCustom(QComboBox *Box, QRgb Colour) {
  const int Custom = Box->count() - 1;
  Box->setItemData(Custom, Colour);
  Box->setItemText(Custom, ColourName(Colour));
}

} // namespace

void SelectBackground(QComboBox *Box, std::optional<QRgb> Colour) {
  // No colour selects row 0; findData gives -1 for a colour no entry holds.
  const int Named = Colour ? Box->findData(*Colour) : 0;
  if (Named >= 0 && Named < Box->count() - 1) {
    Box->setCurrentIndex(Named);
    return;
  }
  // Also reached when the custom row already holds Colour, which is then written again unchanged.
  SetCustom(Box, *Colour);
  Box->setCurrentIndex(Box->count() - 1);
}

bool TakeBackgroundPick(QComboBox *Box, int &Previous, const TColourChooser &Choose) {
  const int Custom = Box->count() - 1;
  if (Box->currentIndex() == Custom) {
    const QVariant Last = Box->itemData(Custom);
    QRgb Colour = Last.isValid() ? Last.value<QRgb>() : WhiteBackground;
    if (!Choose || !Choose(Colour)) {
      // setCurrentIndex does not emit activated, so going back does not ask again.
      Box->setCurrentIndex(Previous);
      return false;
    }
    // Forces full opacity: 0x00438edb becomes 0xff438edb.
    SetCustom(Box, Colour | 0xff000000u);
  }
  Previous = Box->currentIndex();
  return true;
}

} // namespace quadrel
