// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkingState.h"

#include <QFileInfo>
#include <utility>

namespace quadrel {

TWorkingState::TWorkingState(std::function<void()> DropWork) : FDropWork(std::move(DropWork)) {}

int TWorkingState::IndexOf(const QString &FileName) const {
  const QFileInfo Wanted(FileName);
  for (int Index = 0; Index < FFileList.size(); ++Index) {
    if (QFileInfo(FFileList[Index]) == Wanted) {
      return Index;
    }
  }
  return -1;
}

void TWorkingState::NewList(QStringList Files) {
  FFileList = std::move(Files);
  FCurIndex = FFileList.isEmpty() ? -1 : 0;
  FLoadedIndex = -2;
  Moved();
}

void TWorkingState::Closed() {
  NewList({});
  ViewBehind = false;
  ZoomChanged = false;
  if (FDropWork) {
    FDropWork();
  }
}

int TWorkingState::Append(const QString &FileName) {
  FFileList.append(FileName);
  Moved();
  return static_cast<int>(FFileList.size()) - 1;
}

void TWorkingState::Step(int Step) {
  const int Count = static_cast<int>(FFileList.size());
  if (Count == 0) {
    return;
  }
  FCurIndex += Step;
  if (Step < 0 && FCurIndex < 0) {
    FCurIndex = Count - 1;
  } else if (Step > 0 && FCurIndex >= Count) {
    FCurIndex = 0;
  }
  Moved();
}

void TWorkingState::SetCurIndex(int Index) {
  FCurIndex = Index;
  Moved();
}

void TWorkingState::Loaded(int Width, int Height) {
  FPhotoWidth = Width;
  FPhotoHeight = Height;
  FLoadedIndex = FCurIndex;
}

} // namespace quadrel
