// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's keys: the window-wide shortcuts, the page keys the text fields keep for
// themselves, and the keys pressed on the photo (the arrows step photos, with Alt they move the
// frame, with Alt+Shift ten pixels at a time).

#include <QList>
#include <QObject>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace quadrel {

class TPhotoView;

// What the keys do, as the window's handlers do it.
struct TKeyActions {
  std::function<void()> Previous; // <
  std::function<void()> Next;     // >
  std::function<void()> Save;
  std::function<void()> SaveAs;
  std::function<void()> Open;
  std::function<void()> Undo;
  std::function<void()> Place; // 自动定位
  std::function<void()> Leave; // Esc: ends 逐张检查
  std::function<void(int Steps)> Zoom;
  std::function<void(int Dx, int Dy)> MoveFrame;
  // Alt+G and Alt+D: to 规格 and 底色, whose captions name no key.
  std::function<void()> ToPreset;
  std::function<void()> ToBackground;
};

class TMainKeys : public QObject {
public:
  // The shortcuts belong to Window; FolderBox and Fields are the window's text fields.
  TMainKeys(QWidget *Window, TPhotoView *Photo, QLineEdit *FolderBox,
            const QList<QWidget *> &Fields, TKeyActions Actions);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // A key pressed on the focused photo; true when it was one of the photo's keys.
  bool PhotoKey(const QKeyEvent &Event);

  QLineEdit *FFolderBox;
  TKeyActions FActions;
};

} // namespace quadrel
