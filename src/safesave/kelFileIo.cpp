// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelFileIo.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {

bool WriteAll(int Fd, const QByteArray &Data) {
  const char *Next = Data.constData();
  qsizetype Left = Data.size();
  while (Left > 0) {
    const ssize_t Count = write(Fd, Next, static_cast<std::size_t>(Left));
    if (Count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    Next += Count;
    Left -= Count;
  }
  return true;
}

std::optional<QByteArray> ReadAll(int Fd) {
  if (lseek(Fd, 0, SEEK_SET) != 0) {
    return std::nullopt;
  }
  QByteArray Data;
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = read(Fd, Buffer, sizeof Buffer);
    if (Count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (Count == 0) {
      return Data;
    }
    Data.append(Buffer, Count);
  }
}

std::optional<QByteArray> ReadFile(const QString &Path, TLinks Links) {
  const int Fd =
      open(QFile::encodeName(Path).constData(),
           O_RDONLY | O_NONBLOCK | O_CLOEXEC | (Links == TLinks::Refuse ? O_NOFOLLOW : 0));
  if (Fd < 0) {
    return std::nullopt;
  }
  struct stat Status;
  std::optional<QByteArray> Data;
  if (fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode)) {
    Data = ReadAll(Fd);
  }
  close(Fd);
  return Data;
}

bool WriteNewFile(const QString &To, const QByteArray &Data) {
  const QByteArray Target = QFile::encodeName(To);
  const int Fd = open(Target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (Fd < 0) {
    return false;
  }
  const bool Written = WriteAll(Fd, Data) && fsync(Fd) == 0;
  const int Error = errno;
  if (close(Fd) != 0 || !Written) {
    unlink(Target.constData());
    errno = Error;
    return false;
  }
  return true;
}

bool OverwriteInPlace(int Fd, const QByteArray &Data) {
  return lseek(Fd, 0, SEEK_SET) == 0 && WriteAll(Fd, Data) && ftruncate(Fd, Data.size()) == 0 &&
         fsync(Fd) == 0;
}

void SyncFolder(const QString &Folder) {
  const int Fd = open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd >= 0) {
    fsync(Fd);
    close(Fd);
  }
}

QByteArray ContentHash(const QByteArray &Data) {
  return QCryptographicHash::hash(Data, QCryptographicHash::Sha256);
}

QString ReasonOf(int Errno) {
  switch (Errno) {
  case ENAMETOOLONG:
    return QStringLiteral("文件名对这个文件系统太长");
  case ENOSPC:
  case EDQUOT:
    return QStringLiteral("磁盘已满");
  case EACCES:
  case EPERM:
    return QStringLiteral("没有写入权限");
  case EROFS:
    return QStringLiteral("文件系统是只读的");
  default:
    return QString::fromLocal8Bit(std::strerror(Errno));
  }
}

} // namespace quadrel
