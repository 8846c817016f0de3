// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecimalSpinEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace quadrel {

TDecimalSpinEdit::TDecimalSpinEdit(QWidget *Parent)
    : QWidget(Parent), FEdit(new QLineEdit(this)), FUp(new QToolButton(this)),
      FDown(new QToolButton(this)) {
  FEdit->setObjectName(QStringLiteral("Editor"));
  FUp->setArrowType(Qt::UpArrow);
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton *Button : {FUp, FDown}) {
    Button->setAutoRepeat(true);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    Button->setFixedWidth(16);
  }
  auto *Arrows = new QVBoxLayout;
  Arrows->setContentsMargins(0, 0, 0, 0);
  Arrows->setSpacing(0);
  Arrows->addWidget(FUp);
  Arrows->addWidget(FDown);
  auto *Row = new QHBoxLayout(this);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(0);
  Row->addWidget(FEdit);
  Row->addLayout(Arrows);
  setFocusProxy(FEdit);

  FEdit->installEventFilter(this);
  connect(FEdit, &QLineEdit::textChanged, this, &TDecimalSpinEdit::Changed);
  connect(FUp, &QToolButton::clicked, this, [this] { Step(1); });
  connect(FDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

QString TDecimalSpinEdit::Text() const {
  return FEdit->text();
}

double TDecimalSpinEdit::Value() const {
  bool Ok = false;
  const double Number = QLocale::c().toDouble(FEdit->text().trimmed(), &Ok);
  return Ok && std::isfinite(Number) ? Number : 0;
}

void TDecimalSpinEdit::SetValue(double Value) {
  // QLineEdit sends textChanged only when the text differs, which is what ends the zoom
  // handlers' calls into each other.
  FEdit->setText(QString::number(Value, 'f', 0));
}

void TDecimalSpinEdit::Step(int Steps) {
  SetValue(Value() + Steps);
}

bool TDecimalSpinEdit::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == FEdit && Event->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent *>(Event)->key();
    if (Key == Qt::Key_Up || Key == Qt::Key_Down) {
      Step(Key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TDecimalSpinEdit::wheelEvent(QWheelEvent *Event) {
  // One step per notch of 120; high-resolution wheels send parts of a notch.
  FWheelRemainder += Event->angleDelta().y();
  const int Steps = FWheelRemainder / 120;
  FWheelRemainder -= Steps * 120;
  if (Steps != 0) {
    Step(Steps);
  }
  Event->accept();
}

} // namespace quadrel
