// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderControl.h"

#include "ViewControl.h"
#include "WorkingState.h"
#include "kelFindFile.h"
#include "kelViewCache.h"
#include "kelerror.h"

#include <QScopeGuard>
#include <QStringList>

namespace quadrel {

void TFolderControl::Scan(const QString &Folder, const QString &Wanted) {
  Q_EMIT StatusCleared();
  QStringList Found;
  FindFiles(Folder, QStringLiteral("*.jpg"),
            [&Found](const QString &FileName, int, bool &) { Found.append(FileName); });
  FState.NewList(std::move(Found));
  const int Unnamed = CountNonUtf8Names(Folder, QStringLiteral("*.jpg"));
  // Shown even when the first photo fails, so the notice is set on the way out.
  const auto Notice = qScopeGuard([this, Unnamed] {
    if (Unnamed > 0) {
      Q_EMIT Status(QStringLiteral("有 %1 个文件的文件名不是 UTF-8 编码，未列出；请把它们改名"
                                   "（例如 convmv -f gbk -t utf8 --notest *.jpg）")
                        .arg(Unnamed));
    }
  });
  if (FState.IsEmpty()) {
    Q_EMIT Status(
        IsUnreadableFolder(Folder)
            ? QStringLiteral("不能读取文件夹 %1").arg(Folder)
            : QStringLiteral("这个文件夹里没有 .jpg 照片：点“...”（Ctrl+O）选择照片所在的文件夹，"
                             "或把文件夹拖到窗口上"));
    return;
  }
  FCache.DropAll();
  if (!Wanted.isEmpty()) {
    const int Index = FState.IndexOf(Wanted);
    if (Index < 0) {
      FView.ShowPhoto(0);
      throw CannotOpenFile(Wanted);
    }
    FState.SetCurIndex(Index);
  }
  FView.ShowPhoto(FState.CurIndex());
  FView.PrefetchNeighbours();
}

} // namespace quadrel
