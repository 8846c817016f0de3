// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLine.h"

#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

namespace quadrel {

// Shares the status bar between answers to the user and background notices. Said shows its text
// and starts the hold timer; while that runs, Notice parks the latest text in FPending, and
// Released shows it on timeout. Acted stops the timer and drops the parked text.
TStatusLine::TStatusLine(QStatusBar *Bar, QLabel *Position) : FBar(Bar), FPosition(Position) {
  FHold.setSingleShot(true);
  FHold.setInterval(HoldMs);
  connect(&FHold, &QTimer::timeout, this, [this] { Released(); });
  FBar->addPermanentWidget(FPosition);
}

void TStatusLine::Said(const QString &Text) {
  FBar->showMessage(Text);
  // Starting a running timer begins the full 3000 ms anew; a notice already waiting stays queued.
  FHold.start();
}

void TStatusLine::Notice(const QString &Text) {
  if (!FHold.isActive()) {
    FBar->showMessage(Text);
  } else if (Text.isEmpty()) {
    // Nothing to tell of the photo: the answer held stays until something replaces it.
    FPending.reset();
  } else {
    FPending = Text;
  }
}

void TStatusLine::Acted() {
  FHold.stop();
  FPending.reset();
}

void TStatusLine::Released() {
  if (FPending) {
    FBar->showMessage(*FPending);
    FPending.reset();
  }
}

QString TStatusLine::PositionText(int Index, int Count, const QString &FileName) {
  if (Index < 0 || Index >= Count) {
    return {};
  }
  return QStringLiteral("%1 / %2 · %3")
      .arg(Index + 1)
      .arg(Count)
      .arg(QFileInfo(FileName).fileName());
}

void TStatusLine::ShowPosition(int Index, int Count, const QString &FileName) {
  FPosition->setText(PositionText(Index, Count, FileName));
}

} // namespace quadrel
