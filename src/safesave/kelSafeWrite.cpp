// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelSafeWrite.h"

#include "kelFileIo.h"
#include "kelerror.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {
namespace {

// A temporary younger than this may be one that a save of another window has only just made
// and not yet locked.
constexpr time_t StaleAfterSeconds = 2;

class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
  ~TFd() { Close(); }
  int Get() const { return FFd; }
  bool Close() {
    const bool Closed = FFd < 0 || close(FFd) == 0;
    FFd = -1;
    return Closed;
  }

private:
  int FFd;
};

// Removes the temporaries of saves that were killed: no live save holds their lock.
void SweepStaleTemporaries(const QString &Folder) {
  const std::unique_ptr<DIR, int (*)(DIR *)> Dir(opendir(QFile::encodeName(Folder).constData()),
                                                 closedir);
  if (!Dir) {
    return;
  }
  const int DirFd = dirfd(Dir.get());
  const time_t Now = std::time(nullptr);
  while (const dirent *Entry = readdir(Dir.get())) {
    if (!IsOwnTemporaryName(QString::fromUtf8(Entry->d_name))) {
      continue;
    }
    const TFd File(openat(DirFd, Entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat Status;
    if (File.Get() < 0 || fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
        Status.st_uid != geteuid() || Now - Status.st_mtime < StaleAfterSeconds) {
      continue;
    }
    if (flock(File.Get(), LOCK_EX | LOCK_NB) == 0) {
      unlinkat(DirFd, Entry->d_name, 0);
    }
  }
}

// A new, locked temporary beside the target; its lock tells a sweep that it is in use.
int CreateTemporary(const QString &Folder, QByteArray &Path) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    Path = QFile::encodeName(
        Folder + QStringLiteral("/.quadrel-%1.tmp")
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    // 0666 so that the umask gives a new file its usual bits; an existing target passes on its
    // own.
    const int Fd = open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      flock(Fd, LOCK_EX);
      return Fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

enum class TRenameResult { Done, Failed, OwnerNotKept };

TRenameResult ReplaceByRename(const QByteArray &Target, const QString &Folder,
                              const QByteArray &Data, const struct stat *Existing,
                              const std::function<bool()> &KeepOriginal, struct stat &Made) {
  QByteArray TempPath;
  TFd Temp(CreateTemporary(Folder, TempPath));
  if (Temp.Get() < 0) {
    return TRenameResult::Failed;
  }
  const auto Fail = [&](TRenameResult Result) {
    unlink(TempPath.constData());
    return Result;
  };
  if (Existing != nullptr && (Existing->st_uid != geteuid() || Existing->st_gid != getegid()) &&
      fchown(Temp.Get(), Existing->st_uid, Existing->st_gid) != 0) {
    return Fail(TRenameResult::OwnerNotKept);
  }
  bool Written = WriteAll(Temp.Get(), Data);
  if (Written && Existing != nullptr) {
    Written = fchmod(Temp.Get(), Existing->st_mode & 07777) == 0;
  }
  Written = Written && fsync(Temp.Get()) == 0 && fstat(Temp.Get(), &Made) == 0;
  // Closed only after the rename, so a sweep never takes a temporary that is still wanted.
  if (!Written || !KeepOriginal()) {
    return Fail(TRenameResult::Failed);
  }
  if (rename(TempPath.constData(), Target.constData()) != 0) {
    return Fail(TRenameResult::Failed);
  }
  Temp.Close();
  SyncFolder(Folder);
  return TRenameResult::Done;
}

} // namespace

bool IsOwnTemporaryName(const QString &Name) {
  static const QRegularExpression Pattern(QStringLiteral("^\\.quadrel-[0-9a-f]{8}\\.tmp$"));
  return Pattern.match(Name).hasMatch();
}

TReplaceReport ReplaceFile(const QString &FileName, const QByteArray &Data,
                           const TTrash *KeepOriginalIn, TLinks Links) {
  TReplaceReport Report;
  Report.FileName = FileName;
  struct stat Existing;
  if (Links == TLinks::Refuse) {
    if (lstat(QFile::encodeName(FileName).constData(), &Existing) == 0 &&
        S_ISLNK(Existing.st_mode)) {
      throw EKelError(QStringLiteral("%1 是符号链接，不会写到它指向的文件").arg(FileName));
    }
  } else if (QFileInfo(FileName).isSymLink()) {
    const QString Resolved = QFileInfo(FileName).canonicalFilePath();
    if (!Resolved.isEmpty()) {
      Report.FileName = Resolved;
    }
  }
  const QString Folder = QFileInfo(Report.FileName).absolutePath();
  const QByteArray Target = QFile::encodeName(Report.FileName);
  // Refusing links, one that took the name since is not a regular file either.
  Report.Replaced = (Links == TLinks::Refuse ? lstat : stat)(Target.constData(), &Existing) == 0;
  // rename() needs only the folder's permission: a write-protected photo must stay as it is.
  if (Report.Replaced && (!S_ISREG(Existing.st_mode) ||
                          faccessat(AT_FDCWD, Target.constData(), W_OK, AT_EACCESS) != 0)) {
    throw CannotCreateFile(FileName);
  }
  Report.WrittenHash = ContentHash(Data);
  SweepStaleTemporaries(Folder);

  const auto Keep = [&](TTrash::TKeep How) {
    if (Report.Replaced && KeepOriginalIn != nullptr) {
      Report.NotKept.clear();
      Report.Original = KeepOriginalIn->Keep(Report.FileName, How, &Report.NotKept);
    }
  };
  const auto Wrote = [&](const struct stat &File) {
    Report.WrittenDevice = File.st_dev;
    Report.WrittenInode = File.st_ino;
    return Report;
  };
  const auto Unkeep = [&] {
    if (Report.Original) {
      TTrash::Remove(*Report.Original);
      Report.Original.reset();
    }
  };
  if (!Report.Replaced || Existing.st_nlink == 1) {
    struct stat Made;
    const TRenameResult Result = ReplaceByRename(
        Target, Folder, Data, Report.Replaced ? &Existing : nullptr,
        [&] {
          Keep(TTrash::TKeep::Link);
          return true;
        },
        Made);
    if (Result == TRenameResult::Done) {
      return Wrote(Made);
    }
    Unkeep();
    if (Result == TRenameResult::Failed) {
      throw CannotCreateFile(FileName);
    }
  }

  // In place: the same inode keeps its other names and its owner.
  TFd File(open(Target.constData(),
                O_RDWR | O_NONBLOCK | O_CLOEXEC | (Links == TLinks::Refuse ? O_NOFOLLOW : 0)));
  struct stat Opened;
  if (File.Get() < 0 || fstat(File.Get(), &Opened) != 0 || !S_ISREG(Opened.st_mode)) {
    throw CannotCreateFile(FileName);
  }
  const std::optional<QByteArray> Old = ReadAll(File.Get());
  if (!Old) {
    throw CannotCreateFile(FileName);
  }
  Keep(TTrash::TKeep::Copy);
  Report.InPlace = true;
  if (!OverwriteInPlace(File.Get(), Data)) {
    // A full disk mid-write: the old bytes fit where they were.
    OverwriteInPlace(File.Get(), *Old);
    Unkeep();
    throw CannotCreateFile(FileName);
  }
  return Wrote(Opened);
}

} // namespace quadrel
