// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelwindows.h"

#include <QApplication>
#include <QMessageBox>

namespace quadrel {
namespace {

void ShowRealBox(TBoxKind Kind, const QString &Caption, const QString &Text) {
  // Owned by the application, not by a window, as the original box was; topmost so it
  // cannot hide behind the main window.
  QMessageBox Box(Kind == TBoxKind::Information ? QMessageBox::Information : QMessageBox::Critical,
                  Caption, Text, QMessageBox::Ok);
  Box.setWindowFlag(Qt::WindowStaysOnTopHint);
  Box.exec();
}

TMessageBoxFn &CurrentBox() {
  static TMessageBoxFn Box = ShowRealBox;
  return Box;
}

} // namespace

TMessageBoxFn SetMessageBox(TMessageBoxFn Fn) {
  TMessageBoxFn Previous = CurrentBox();
  CurrentBox() = Fn ? std::move(Fn) : TMessageBoxFn(ShowRealBox);
  return Previous;
}

void InfoBox(const QString &Text) {
  CurrentBox()(TBoxKind::Information, QStringLiteral("提示"), Text);
}

void ErrorBox(const QString &Text) {
  CurrentBox()(TBoxKind::Error, QApplication::applicationDisplayName(), Text);
}

} // namespace quadrel
