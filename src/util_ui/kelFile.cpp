// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelFile.h"

#include <QDir>
#include <QFileDialog>

namespace quadrel {

bool SelectDir(bool AllowCreate, QString &Dir) {
  const QString Start = Dir.isEmpty() ? QDir::currentPath() : Dir;
  QFileDialog Dialog(nullptr, QString(), Start);
  Dialog.setFileMode(QFileDialog::Directory);
  Dialog.setOption(QFileDialog::ShowDirsOnly, true);
  Dialog.setOption(QFileDialog::ReadOnly, !AllowCreate);
  const bool Ok = Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
  // The next chooser opened with an empty Dir starts where this one was left.
  QDir::setCurrent(Dialog.directory().absolutePath());
  if (!Ok) {
    return false;
  }
  Dir = QDir::cleanPath(Dialog.selectedFiles().constFirst());
  return true;
}

bool SelectJpegName(QWidget *Owner, const QString &Caption, const QString &ObjectName,
                    bool ConfirmOverwrite, QString &FileName) {
  QFileDialog Dialog(Owner, Caption);
  Dialog.setObjectName(ObjectName);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setNameFilter(QStringLiteral("JPEG Image File (*.jpg)"));
  Dialog.setOption(QFileDialog::DontConfirmOverwrite, !ConfirmOverwrite);
  if (!FileName.isEmpty()) {
    Dialog.selectFile(FileName);
  }
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) {
    return false;
  }
  FileName = Dialog.selectedFiles().constFirst();
  return true;
}

} // namespace quadrel
