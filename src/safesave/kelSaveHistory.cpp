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

// A second name for the kept original beside the photo, then a rename over it: the photo's path
// never holds less than a whole file. Linked, the original gets its own inode, owner and mode
// back; copied (from another file system), its mode at least.
bool RestoreByRename(const TTrashEntry &Entry, const QString &Path) {
  const QString Folder = QFileInfo(Path).absolutePath();
  const QByteArray Target = QFile::encodeName(Path);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const QByteArray Temp = QFile::encodeName(
        Folder + QStringLiteral("/.quadrel-%1.tmp").arg(Attempt + 0xabc00000u, 8, 16));
    if (link(QFile::encodeName(Entry.FilesPath).constData(), Temp.constData()) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      struct stat Kept;
      if (stat(QFile::encodeName(Entry.FilesPath).constData(), &Kept) != 0 ||
          !CopyFile(Entry.FilesPath, QFile::decodeName(Temp))) {
        return false;
      }
      chmod(Temp.constData(), Kept.st_mode & 07777);
    }
    if (rename(Temp.constData(), Target.constData()) != 0) {
      unlink(Temp.constData());
      return false;
    }
    SyncFolder(Folder);
    return true;
  }
  return false;
}

bool RestoreInPlace(const TTrashEntry &Entry, const QString &Path) {
  const std::optional<QByteArray> Original = ReadFile(Entry.FilesPath);
  const int Fd = open(QFile::encodeName(Path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (!Original || Fd < 0) {
    if (Fd >= 0) {
      close(Fd);
    }
    return false;
  }
  const bool Written = OverwriteInPlace(Fd, *Original);
  return close(Fd) == 0 && Written;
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
  if (!TTrash::Exists(*Save.Original)) {
    FSaves.pop_back();
    throw EKelError(QStringLiteral("不能撤销：回收站里已没有 %1 的原照片").arg(Path));
  }
  const std::optional<QByteArray> Now = ReadFile(Path);
  if (!Now || ContentHash(*Now) != Save.WrittenHash) {
    FSaves.pop_back();
    throw EKelError(QStringLiteral("不能撤销：%1 在保存之后又被改动过").arg(Path));
  }
  const bool Restored =
      Save.InPlace ? RestoreInPlace(*Save.Original, Path) : RestoreByRename(*Save.Original, Path);
  if (!Restored) {
    throw CannotCreateFile(Path);
  }
  FSaves.pop_back();
  TTrash::Remove(*Save.Original);
  return Path;
}

} // namespace quadrel
