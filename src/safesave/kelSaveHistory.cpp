// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelSaveHistory.h"

#include "kelFileIo.h"
#include "kelerror.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {
namespace {

enum class TRestore { Done, Failed, NotOurs };

// A new temporary beside the photo holding the kept original: a second name for the trash's
// very file when it can be linked (its own inode, owner and mode come back), else a copy of the
// checked bytes with the kept mode.
TRestore MakeRestoreTemporary(const TTrashEntry &Entry, const TTrash::TCheck &Kept,
                              const QByteArray &Temp) {
  if (link(QFile::encodeName(Entry.FilesPath).constData(), Temp.constData()) == 0) {
    struct stat Linked;
    // Swapped between the check and the link: what was linked is not the original.
    if (lstat(Temp.constData(), &Linked) != 0 || !S_ISREG(Linked.st_mode) ||
        Linked.st_dev != Entry.Device || Linked.st_ino != Entry.Inode) {
      unlink(Temp.constData());
      return TRestore::NotOurs;
    }
    return TRestore::Done;
  }
  if (errno == EEXIST) {
    return TRestore::Failed;
  }
  const int Fd =
      open(Temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Kept.Mode);
  if (Fd < 0) {
    return TRestore::Failed;
  }
  const bool Written = WriteAll(Fd, Kept.Bytes) && fchmod(Fd, Kept.Mode) == 0 && fsync(Fd) == 0;
  if (close(Fd) != 0 || !Written) {
    unlink(Temp.constData());
    return TRestore::Failed;
  }
  return TRestore::Done;
}

// Then a rename over the photo: its path never holds less than a whole file.
TRestore RestoreByRename(const TTrashEntry &Entry, const TTrash::TCheck &Kept,
                         const QString &Path) {
  const QString Folder = QFileInfo(Path).absolutePath();
  const QByteArray Target = QFile::encodeName(Path);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const QByteArray Temp = QFile::encodeName(
        Folder + QStringLiteral("/.quadrel-%1.tmp").arg(Attempt + 0xabc00000u, 8, 16));
    if (QFileInfo::exists(QFile::decodeName(Temp))) {
      continue;
    }
    const TRestore Made = MakeRestoreTemporary(Entry, Kept, Temp);
    if (Made != TRestore::Done) {
      return Made;
    }
    if (rename(Temp.constData(), Target.constData()) != 0) {
      unlink(Temp.constData());
      return TRestore::Failed;
    }
    SyncFolder(Folder);
    return TRestore::Done;
  }
  return TRestore::Failed;
}

// The photo was written in place, so it is put back in place, into the very file the save wrote
// and never through a link that took its name since.
TRestore RestoreInPlace(const TReplaceReport &Save, const QByteArray &Original) {
  const int Fd = open(QFile::encodeName(Save.FileName).constData(),
                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    return errno == ELOOP ? TRestore::NotOurs : TRestore::Failed;
  }
  struct stat Status;
  TRestore Result = TRestore::NotOurs;
  if (fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode) && Status.st_dev == Save.WrittenDevice &&
      Status.st_ino == Save.WrittenInode) {
    Result = OverwriteInPlace(Fd, Original) ? TRestore::Done : TRestore::Failed;
  }
  return close(Fd) == 0 ? Result : TRestore::Failed;
}

EKelError ChangedSince(const QString &Path) {
  return EKelError(QStringLiteral("不能撤销：%1 在保存之后又被改动过").arg(Path));
}

// Left alone: it may be another file's entry, put there by a file manager.
EKelError OriginalReplaced(const QString &Path) {
  return EKelError(QStringLiteral("不能撤销：回收站里的原照片已被删除或替换（%1）").arg(Path));
}

} // namespace

void TSaveHistory::Add(const TReplaceReport &Report) {
  if (Report.Original) {
    FSaves.push_back(Report);
  }
}

QString TSaveHistory::UndoLast() {
  if (FSaves.empty()) {
    throw EKelError(QStringLiteral("没有可以撤销的保存"));
  }
  const TReplaceReport Save = FSaves.back();
  const QString &Path = Save.FileName;
  // Whatever is refused now would be refused again: the save is forgotten.
  const auto Refuse = [this](const EKelError &Reason) {
    FSaves.pop_back();
    return Reason;
  };
  if (!QFileInfo(QFileInfo(Path).absolutePath()).isDir()) {
    throw Refuse(EKelError(QStringLiteral("不能撤销：%1 所在的文件夹已被删除").arg(Path)));
  }
  const TTrash::TCheck Kept = TTrash::Check(*Save.Original);
  if (Kept.State == TTrash::TState::Gone) {
    throw Refuse(EKelError(QStringLiteral("不能撤销：回收站里已没有 %1 的原照片").arg(Path)));
  }
  if (Kept.State == TTrash::TState::Changed) {
    throw Refuse(OriginalReplaced(Path));
  }
  const std::optional<QByteArray> Now = ReadFile(Path, TLinks::Refuse);
  if (!Now || ContentHash(*Now) != Save.WrittenHash) {
    throw Refuse(ChangedSince(Path));
  }
  const TRestore Restored =
      Save.InPlace ? RestoreInPlace(Save, Kept.Bytes) : RestoreByRename(*Save.Original, Kept, Path);
  if (Restored == TRestore::NotOurs) {
    throw Refuse(Save.InPlace ? ChangedSince(Path) : OriginalReplaced(Path));
  }
  if (Restored == TRestore::Failed) {
    throw CannotCreateFile(Path);
  }
  FSaves.pop_back();
  TTrash::Remove(*Save.Original);
  return Path;
}

} // namespace quadrel
