// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace quadrel {

// A number field with arrow buttons. Its value is whatever number its text holds (0 when the
// text is none); Changed is sent only when the text really changes, however that happens.
class TDecimalSpinEdit : public QWidget {
  Q_OBJECT
public:
  explicit TDecimalSpinEdit(QWidget *Parent = nullptr);

  double Value() const;
  // Writes the number without decimals.
  void SetValue(double Value);

  QString Text() const;
  QLineEdit *Editor() const { return FEdit; }

Q_SIGNALS:
  void Changed();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;

private:
  void Step(int Steps);

  QLineEdit *FEdit;
  QToolButton *FUp;
  QToolButton *FDown;
  int FWheelRemainder = 0;
};

} // namespace quadrel
