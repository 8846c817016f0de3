// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The photo folder: its .jpg photos become the list, the one asked for (or the first) is shown
// and its neighbours are drawn ahead; a folder that cannot be read, holds no photo or has names
// that are not UTF-8 is told on the status line.

#include <QObject>
#include <QString>

namespace quadrel {

class TViewCache;
class TViewControl;
class TWorkingState;

class TFolderControl : public QObject {
  Q_OBJECT
public:
  TFolderControl(TWorkingState &State, TViewCache &Cache, TViewControl &View)
      : FState(State), FCache(Cache), FView(View) {}

  // Lists Folder and shows Wanted, or its first photo if it has one; throws when Wanted is not
  // among them or the photo shown cannot be read.
  void Scan(const QString &Folder, const QString &Wanted = QString());

Q_SIGNALS:
  void Status(const QString &Text);
  // A new list: what the status line said of the last one is gone.
  void StatusCleared();

private:
  TWorkingState &FState;
  TViewCache &FCache;
  TViewControl &FView;
};

} // namespace quadrel
