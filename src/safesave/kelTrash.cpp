// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelTrash.h"

#include "kelFileIo.h"
#include "kelTrashName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {
namespace {

QByteArray Encoded(const QString &Path) {
  return QFile::encodeName(Path);
}

bool MakePrivateFolder(const QString &Path) {
  if (mkdir(Encoded(Path).constData(), 0700) == 0 || errno == EEXIST) {
    struct stat Status;
    // A symlink here could send kept photos anywhere.
    return lstat(Encoded(Path).constData(), &Status) == 0 && S_ISDIR(Status.st_mode) &&
           Status.st_uid == geteuid();
  }
  return false;
}

// files/ and info/ under Home, made when missing.
bool Prepare(const QString &Home) {
  return !Home.isEmpty() && QDir().mkpath(QFileInfo(Home).absolutePath()) &&
         MakePrivateFolder(Home) && MakePrivateFolder(Home + QStringLiteral("/files")) &&
         MakePrivateFolder(Home + QStringLiteral("/info"));
}

dev_t DeviceOf(const QString &Path) {
  struct stat Status;
  return stat(Encoded(Path).constData(), &Status) == 0 ? Status.st_dev : dev_t(-1);
}

// The device the home trash is or would be on: that of its nearest folder that exists.
dev_t HomeDeviceOf(const QString &Home) {
  QString Folder = Home;
  while (!QFileInfo::exists(Folder) && QFileInfo(Folder).absolutePath() != Folder) {
    Folder = QFileInfo(Folder).absolutePath();
  }
  return DeviceOf(Folder);
}

// The top folder of the file system that holds Resolved (a path without links): the last
// parent on the same device.
QString TopFolderOf(const QString &Resolved) {
  const dev_t Device = DeviceOf(Resolved);
  QString Top = QFileInfo(Resolved).absolutePath();
  for (;;) {
    const QString Parent = QFileInfo(Top).absolutePath();
    if (Parent == Top || DeviceOf(Parent) != Device) {
      return Top;
    }
    Top = Parent;
  }
}

// $topdir/.Trash/$uid when the administrator made a shared .Trash (a folder, not a link, with
// the sticky bit), then $topdir/.Trash-$uid.
QStringList TopTrashesOf(const QString &Top) {
  const QString Uid = QString::number(geteuid());
  const QString Shared = Top + QStringLiteral("/.Trash");
  QStringList Trashes;
  struct stat Status;
  if (lstat(Encoded(Shared).constData(), &Status) == 0 && S_ISDIR(Status.st_mode) &&
      (Status.st_mode & S_ISVTX) != 0) {
    Trashes.append(Shared + u'/' + Uid);
  }
  Trashes.append(Top + QStringLiteral("/.Trash-") + Uid);
  return Trashes;
}

int EntryNameBytes(const QString &Home) {
  const long Max = pathconf(Encoded(Home + QStringLiteral("/info")).constData(), _PC_NAME_MAX);
  return static_cast<int>(Max > 0 ? Max : NAME_MAX) - TrashInfoSuffixBytes;
}

// Records what the trash holds now under the entry's name, right after it was put there.
bool Record(TTrashEntry &Entry) {
  const int Fd =
      open(Encoded(Entry.FilesPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    return false;
  }
  struct stat Status;
  std::optional<QByteArray> Bytes;
  if (fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode)) {
    Bytes = ReadAll(Fd);
  }
  close(Fd);
  if (!Bytes) {
    return false;
  }
  Entry.Hash = ContentHash(*Bytes);
  Entry.Size = Bytes->size();
  Entry.Device = Status.st_dev;
  Entry.Inode = Status.st_ino;
  return true;
}

struct TKeepTry {
  QString Home;     // the trash
  QString Path;     // the file to keep
  QString Absolute; // its path as the user knows it
  QString InfoPath; // as the .trashinfo names it: absolute, or relative to $topdir
  TTrash::TKeep How;
};

// The kept file under FilesPath: a link to the file, or a new file with Copy's bytes.
bool PutIntoTrash(const TKeepTry &Try, const std::optional<QByteArray> &Copy,
                  const QString &FilesPath) {
  return Try.How == TTrash::TKeep::Link
             ? link(Encoded(Try.Path).constData(), Encoded(FilesPath).constData()) == 0
             : WriteNewFile(FilesPath, *Copy);
}

// Claims a free name by making its .trashinfo exclusively, as the trash's readers expect, then
// puts the file beside it. Sets WhyNot on a failure other than a name taken.
std::optional<TTrashEntry> KeepIn(const TKeepTry &Try, QString &WhyNot) {
  if (!Prepare(Try.Home)) {
    return std::nullopt;
  }
  std::optional<QByteArray> Copy;
  if (Try.How == TTrash::TKeep::Copy && !(Copy = ReadFile(Try.Path))) {
    WhyNot = QStringLiteral("不能读取原照片");
    return std::nullopt;
  }
  const QByteArray Info =
      "[Trash Info]\nPath=" + QUrl::toPercentEncoding(Try.InfoPath, "/") +
      "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
  const QString Name = QFileInfo(Try.Path).fileName();
  const int MaxBytes = EntryNameBytes(Try.Home);
  for (std::uint64_t Attempt = 1;; Attempt = NextTrashAttempt(Attempt)) {
    const QString Stored = TrashEntryName(Name, Attempt, MaxBytes);
    TTrashEntry Entry;
    Entry.OriginalPath = Try.Absolute;
    Entry.FilesPath = Try.Home + QStringLiteral("/files/") + Stored;
    Entry.InfoPath = Try.Home + QStringLiteral("/info/") + Stored + QStringLiteral(".trashinfo");
    Entry.Info = Info;
    const int Fd =
        open(Encoded(Entry.InfoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      WhyNot = ReasonOf(errno);
      return std::nullopt;
    }
    bool Done = WriteAll(Fd, Info) && fsync(Fd) == 0;
    close(Fd);
    if (Done) {
      errno = 0;
      Done = PutIntoTrash(Try, Copy, Entry.FilesPath);
      if (!Done && errno == EEXIST) {
        unlink(Encoded(Entry.InfoPath).constData());
        continue;
      }
    }
    const int Error = errno;
    if (!Done || !Record(Entry)) {
      if (Done) {
        unlink(Encoded(Entry.FilesPath).constData());
      }
      unlink(Encoded(Entry.InfoPath).constData());
      WhyNot = Error != 0 ? ReasonOf(Error) : QStringLiteral("不能读取原照片");
      return std::nullopt;
    }
    SyncFolder(Try.Home + QStringLiteral("/files"));
    return Entry;
  }
}

// The trash of the file system that holds Resolved.
std::optional<TTrashEntry> KeepOnItsOwnMount(const QString &Resolved, const QString &Absolute,
                                             TTrash::TKeep How, QString &WhyNot) {
  const QString Top = TopFolderOf(Resolved);
  for (const QString &Home : TopTrashesOf(Top)) {
    if (auto Entry =
            KeepIn({Home, Resolved, Absolute, QDir(Top).relativeFilePath(Resolved), How}, WhyNot)) {
      return Entry;
    }
  }
  return std::nullopt;
}

bool SameFile(const struct stat &Status, const TTrashEntry &Entry) {
  return S_ISREG(Status.st_mode) && Status.st_dev == Entry.Device && Status.st_ino == Entry.Inode;
}

} // namespace

TTrash TTrash::ForUser() {
  QString DataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (DataHome.isEmpty() || !QDir::isAbsolutePath(DataHome)) {
    const QString Home = QDir::homePath();
    if (Home.isEmpty() || Home == QDir::rootPath() || !QFileInfo(Home).isDir()) {
      return TTrash(QString());
    }
    DataHome = Home + QStringLiteral("/.local/share");
  }
  return TTrash(DataHome + QStringLiteral("/Trash"));
}

TTrash::TTrash(QString Home) : FHome(std::move(Home)) {}

std::optional<TTrashEntry> TTrash::Keep(const QString &Path, TKeep How, QString *WhyNot) const {
  QString Reason = NoUsableTrash;
  const auto NotKept = [&]() -> std::optional<TTrashEntry> {
    if (WhyNot != nullptr) {
      *WhyNot = Reason;
    }
    return std::nullopt;
  };
  if (FHome.isEmpty()) {
    return NotKept();
  }
  const QString Absolute = QFileInfo(Path).absoluteFilePath();
  const QString Canonical = QFileInfo(Path).canonicalFilePath();
  const QString Resolved = Canonical.isEmpty() ? Absolute : Canonical;
  const bool HomeReady = Prepare(FHome);
  const bool OwnMount = (HomeReady ? DeviceOf(FHome + QStringLiteral("/files"))
                                   : HomeDeviceOf(FHome)) != DeviceOf(Resolved);
  if (OwnMount && (How == TKeep::Link || !HomeReady)) {
    if (auto Entry = KeepOnItsOwnMount(Resolved, Absolute, How, Reason)) {
      return Entry;
    }
    How = TKeep::Copy;
  }
  if (!HomeReady) {
    return NotKept();
  }
  if (auto Entry = KeepIn({FHome, Path, Absolute, Absolute, How}, Reason)) {
    return Entry;
  }
  return NotKept();
}

TTrash::TCheck TTrash::Check(const TTrashEntry &Entry) {
  TCheck Result;
  const int Fd =
      open(Encoded(Entry.FilesPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    Result.State = errno == ENOENT ? TState::Gone : TState::Changed;
    return Result;
  }
  struct stat Status;
  std::optional<QByteArray> Bytes;
  if (fstat(Fd, &Status) == 0 && SameFile(Status, Entry) && Status.st_size == Entry.Size) {
    Bytes = ReadAll(Fd);
  }
  close(Fd);
  const std::optional<QByteArray> Info = ReadFile(Entry.InfoPath, TLinks::Refuse);
  if (!Info && !QFileInfo::exists(Entry.InfoPath)) {
    return Result;
  }
  if (Bytes && ContentHash(*Bytes) == Entry.Hash && Info == Entry.Info) {
    Result.State = TState::Ours;
    Result.Bytes = *Bytes;
    Result.Mode = Status.st_mode & 07777;
  } else {
    Result.State = TState::Changed;
  }
  return Result;
}

void TTrash::Remove(const TTrashEntry &Entry) {
  struct stat Status;
  if (lstat(Encoded(Entry.FilesPath).constData(), &Status) == 0 && SameFile(Status, Entry)) {
    unlink(Encoded(Entry.FilesPath).constData());
  }
  if (ReadFile(Entry.InfoPath, TLinks::Refuse) == Entry.Info) {
    unlink(Encoded(Entry.InfoPath).constData());
  }
}

} // namespace quadrel
