// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Unit1.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quadrel::test {

// The main window as the camera window sees it.
class TFakeHost : public TCameraHost {
public:
  QString Folder;
  QString Program;
  QStringList FileList;
  int CurIndex = -1;
  QList<int> Shown;
  QList<int> Filed;
  QStringList Statuses;
  TIdPhotoOrder Order;
  std::shared_ptr<TFaceModels> Models;

  QString PhotoFolder() const override { return Folder; }
  QString ProgramFolder() const override { return Program; }
  int AppendPhoto(const QString &FileName) override {
    FileList.append(FileName);
    return int(FileList.size()) - 1;
  }
  void SetCurIndex(int Index) override { CurIndex = Index; }
  void ShowPhoto(int Index) override { Shown.append(Index); }
  TIdPhotoOrder IdPhotoOrder() const override { return Order; }
  void PhotoFiled(int Index) override { Filed.append(Index); }
  void CameraStatus(const QString &Text) override { Statuses.append(Text); }
  std::shared_ptr<TFaceModels> FaceModels() const override { return Models; }
};

} // namespace quadrel::test
