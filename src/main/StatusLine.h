// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's status line: what the user just did stays readable for a while, and notices from
// work in the background wait behind it; the permanent field at its right tells which photo is
// shown.

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QLabel;
class QStatusBar;

namespace quadrel {

class TStatusLine : public QObject {
public:
  // How long an answer to the user's action keeps the line before a notice may take it.
  static constexpr int HoldMs = 3000;

  TStatusLine(QStatusBar *Bar, QLabel *Position);

  // The answer to what the user just did: shown at once, held for HoldMs or until Acted.
  void Said(const QString &Text);
  // A notice from work in the background: shown now, or the latest when the hold ends. Empty:
  // no notice, which clears the line unless an answer is held.
  void Notice(const QString &Text);
  // The user acts again: a held answer may give way, and notices queued behind it are stale.
  void Acted();
  bool Held() const { return FHold.isActive(); }

  // "3 / 10 · 6.jpg", or empty without a photo.
  void ShowPosition(int Index, int Count, const QString &FileName);
  static QString PositionText(int Index, int Count, const QString &FileName);

private:
  void Released();

  QStatusBar *FBar;
  QLabel *FPosition;
  QTimer FHold;
  std::optional<QString> FPending;
};

} // namespace quadrel
