// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window works on from one event to the next: the photo list, the current photo
// and the one whose header the view has read, that photo's size as shown, the frame, and
// whether the view still owes a draw. A list comes and goes whole; closing leaves no photo
// loaded and nothing pending.

#include "kelselectimage1.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace quadrel {

class TWorkingState {
public:
  // DropWork stops what was started for the list (views drawn ahead, a placement) on close.
  explicit TWorkingState(std::function<void()> DropWork = {});
  // Moved is told after the list or the current photo changed.
  void SetMoved(std::function<void()> Moved) { FMoved = std::move(Moved); }

  const QStringList &FileList() const { return FFileList; }
  int CurIndex() const { return FCurIndex; }
  // The photo whose header was read last; -2 when the next draw must read it again.
  int LoadedIndex() const { return FLoadedIndex; }
  int PhotoWidth() const { return FPhotoWidth; }
  int PhotoHeight() const { return FPhotoHeight; }
  Tkelselectbmp &Selector() { return FSelector; }
  const Tkelselectbmp &Selector() const { return FSelector; }

  bool IsEmpty() const { return FFileList.isEmpty(); }
  // The current index names a photo of the list.
  bool HasCurrent() const { return FCurIndex >= 0 && FCurIndex < FFileList.size(); }
  // The current photo's header is the one read last.
  bool CurrentLoaded() const { return FLoadedIndex == FCurIndex; }
  // The entry naming the same file as FileName, or -1.
  int IndexOf(const QString &FileName) const;

  // A new list: its first photo is current, and none is loaded.
  void NewList(QStringList Files);
  // The window closed: no list, no photo loaded, nothing pending, and the work is dropped.
  void Closed();
  int Append(const QString &FileName);
  void SetCurIndex(int Index);
  // One photo either way, round the ends of the list as the step buttons go.
  void Step(int Step);
  // The current photo's header was read: Width x Height as the view shows it.
  void Loaded(int Width, int Height);
  // The current photo's header no longer tells its size (the file or its turn changed).
  void Reload() { FLoadedIndex = -2; }

  // The view's pixels are not yet those of the current photo and zoom.
  bool ViewBehind = false;
  // A zoom change whose neighbours are not yet asked for.
  bool ZoomChanged = false;

private:
  void Moved() const {
    if (FMoved) {
      FMoved();
    }
  }

  std::function<void()> FDropWork;
  std::function<void()> FMoved;
  QStringList FFileList;
  int FCurIndex = -1;
  int FLoadedIndex = -2;
  int FPhotoWidth = 1;
  int FPhotoHeight = 1;
  Tkelselectbmp FSelector{false, false};
};

} // namespace quadrel
