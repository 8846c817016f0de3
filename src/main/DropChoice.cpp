// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropChoice.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace quadrel {

TDropChoice ChooseDrop(const QMimeData *Data) {
  const QString Wrong = QStringLiteral("只能打开文件夹或 .jpg 照片");
  if (Data == nullptr || Data->urls().size() != 1 || !Data->urls().constFirst().isLocalFile()) {
    return {{}, Wrong};
  }
  const QString Path = Data->urls().constFirst().toLocalFile();
  const QFileInfo Info(Path);
  if (!Info.exists()) {
    return {{}, QStringLiteral("找不到 %1").arg(Path)};
  }
  const bool Photo =
      Info.isFile() && Info.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
  if (Info.isDir() || Photo) {
    return {Path, {}};
  }
  return {{}, Wrong};
}

} // namespace quadrel
