// SPDX-License-Identifier: GPL-3.0-or-later
// What of the window's layout the form cannot hold: the font, sizes measured in it, the lists
// and ranges that come from the program's own tables.
#include "BackgroundChoice.h"
#include "DecimalSpinEdit.h"
#include "HyperLabel.h"
#include "SizePresets.h"
#include "Unit_main.h"
#include "kelViewSize.h"
#include "kelfont.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace quadrel {

void TForm_main::BuildControls() {
  setupUi(this);
  setFont(SongFont(16));
  setBackgroundRole(QPalette::Button);
  if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
    move(Screen->availableGeometry().center() - rect().center());
  }
  // Each caption takes the room it needs in the window's font.
  for (const QFrame *Panel : {Panel1, Panel2}) {
    for (QLabel *Label : Panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
      Label->adjustSize();
    }
  }

  // The number field covers the run of blanks in the caption, between the words and the "%",
  // and no more: wider, it would hide the "%".
  const QFontMetrics Metrics(Label2->font());
  const int BlankStart = Label2->x() + Metrics.horizontalAdvance(QStringLiteral("缩放比例")) + 2;
  const int BlankEnd =
      Label2->x() + Metrics.horizontalAdvance(QStringLiteral("缩放比例            ")) - 2;
  sDecimalSpinEdit1->setGeometry(BlankStart, 8, BlankEnd - BlankStart, 24);
  sDecimalSpinEdit1->SetValue(100);
  // The folder box takes no typing, so it does not look like a field that would.
  QPalette ReadOnly = Edit1->palette();
  ReadOnly.setColor(QPalette::Base, ReadOnly.color(QPalette::Window));
  Edit1->setPalette(ReadOnly);
  TrackBar1->setRange(0, MaxZoom);
  TrackBar1->setValue(100);

  for (const TSizePreset &Preset : SizePresets()) {
    ComboBox1->addItem(Preset.Name.toString());
  }
  ComboBox1->setCurrentIndex(CustomPresetIndex());
  FillBackgroundBox(ComboBox2);

  QFont Hover(font());
  Hover.setPixelSize(19);
  Hover.setUnderline(true);
  for (THyperLabel *Link : {HyperLabel1, HyperLabel2}) {
    Link->SetURL(AboutPageUrl().toString());
    Link->SetHoverFont(Hover);
    // Room for the larger hover font, so the text is not clipped under the mouse.
    Link->resize(QFontMetrics(Hover).size(0, Link->text()));
  }
}

} // namespace quadrel
