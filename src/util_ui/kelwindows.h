// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace quadrel {

enum class TBoxKind { Information, Error };

// Shows one modal message box. Tests replace it so that no box blocks them.
using TMessageBoxFn =
    std::function<void(TBoxKind Kind, const QString &Caption, const QString &Text)>;

// Installs Fn as the box every later call shows; an empty Fn restores the real one.
// Returns the one that was in place.
TMessageBoxFn SetMessageBox(TMessageBoxFn Fn);

// Modal, topmost information box with the caption "提示".
void InfoBox(const QString &Text);

// The error box every failed handler ends in.
void ErrorBox(const QString &Text);

// Every event handler runs through here: an exception ends the handler, its message is
// shown, and the program goes on. Exceptions must never reach Qt's event loop.
template <class F> void RunHandler(F &&Handler) noexcept {
  try {
    std::forward<F>(Handler)();
  } catch (const std::exception &E) {
    ErrorBox(QString::fromUtf8(E.what()));
  } catch (...) {
    ErrorBox(QStringLiteral("未知错误"));
  }
}

} // namespace quadrel
