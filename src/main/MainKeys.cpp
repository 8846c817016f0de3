// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainKeys.h"

#include "PhotoView.h"
#include "kelwindows.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

namespace quadrel {

TMainKeys::TMainKeys(QWidget *Window, TPhotoView *Photo, QLineEdit *FolderBox,
                     const QList<QWidget *> &Fields, TKeyActions Actions)
    : QObject(Window), FFolderBox(FolderBox), FActions(std::move(Actions)) {
  // Window-wide keys call the handlers at once, so a held key steps at the key repeat's pace.
  const auto Key = [this, Window](const QKeySequence &Sequence, std::function<void()> Action) {
    connect(new QShortcut(Sequence, Window), &QShortcut::activated, this,
            [Action = std::move(Action)] { RunHandler(Action); });
  };
  Key(QKeySequence(Qt::Key_PageUp), FActions.Previous);
  Key(QKeySequence(Qt::Key_PageDown), FActions.Next);
  Key(QKeySequence::Save, FActions.Save);
  Key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), FActions.SaveAs);
  Key(QKeySequence::Open, FActions.Open);
  Key(QKeySequence::Undo, FActions.Undo);
  Key(QKeySequence(Qt::Key_F), FActions.Place);
  Key(QKeySequence(Qt::Key_Escape), FActions.Leave);
  Key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { FActions.Zoom(1); });
  Key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { FActions.Zoom(1); });
  Key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { FActions.Zoom(-1); });
  Key(QKeySequence(Qt::ALT | Qt::Key_G), FActions.ToPreset);
  Key(QKeySequence(Qt::ALT | Qt::Key_D), FActions.ToBackground);
  // The text fields keep the page keys for themselves, as they keep the arrows and Ctrl+Z.
  for (QWidget *Field : Fields) {
    Field->installEventFilter(this);
  }
  Photo->SetKeyHandler([this](const QKeyEvent &Event) {
    bool Used = false;
    RunHandler([&] { Used = PhotoKey(Event); });
    return Used;
  });
}

bool TMainKeys::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    const auto *Key = static_cast<QKeyEvent *>(Event);
    if (Watched == FFolderBox) {
      // The folder box is read-only: a letter typed there means nothing, so F is 自动定位.
      if (Key->key() == Qt::Key_F && Key->modifiers() == Qt::NoModifier) {
        Event->ignore();
        return true;
      }
    } else if (Key->key() == Qt::Key_PageUp || Key->key() == Qt::Key_PageDown) {
      Event->accept();
      return true;
    }
  }
  return QObject::eventFilter(Watched, Event);
}

bool TMainKeys::PhotoKey(const QKeyEvent &Event) {
  const Qt::KeyboardModifiers Modifiers =
      Event.modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  int Dx = 0;
  int Dy = 0;
  switch (Event.key()) {
  case Qt::Key_Left:
    Dx = -1;
    break;
  case Qt::Key_Right:
    Dx = 1;
    break;
  case Qt::Key_Up:
    Dy = -1;
    break;
  case Qt::Key_Down:
    Dy = 1;
    break;
  default:
    return false;
  }
  if (Modifiers == Qt::NoModifier && Dx != 0) {
    Dx < 0 ? FActions.Previous() : FActions.Next();
    return true;
  }
  if (Modifiers == Qt::AltModifier || Modifiers == (Qt::AltModifier | Qt::ShiftModifier)) {
    const int Distance = Modifiers & Qt::ShiftModifier ? 10 : 1;
    FActions.MoveFrame(Dx * Distance, Dy * Distance);
    return true;
  }
  return false;
}

} // namespace quadrel
