#include "kelTrash.h"

#include "kelFileIo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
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

// The top folder of the file system that holds Path: the last parent on the same device.
QString TopFolderOf(const QString &Path) {
  const dev_t Device = DeviceOf(Path);
  QString Top = QFileInfo(Path).absolutePath();
  for (;;) {
    const QString Parent = QFileInfo(Top).absolutePath();
    if (Parent == Top || DeviceOf(Parent) != Device) {
      return Top;
    }
    Top = Parent;
  }
}

// $topdir/.Trash/$uid when the administrator made a shared .Trash (sticky, not a link), else
// $topdir/.Trash-$uid.
QString TopTrashOf(const QString &Path) {
  const QString Top = TopFolderOf(Path);
  const QString Uid = QString::number(geteuid());
  const QString Shared = Top + QStringLiteral("/.Trash");
  struct stat Status;
  if (lstat(Encoded(Shared).constData(), &Status) == 0 && S_ISDIR(Status.st_mode) &&
      (Status.st_mode & S_ISVTX) != 0) {
    return Shared + u'/' + Uid;
  }
  return Top + QStringLiteral("/.Trash-") + Uid;
}

// "photo.jpg", "photo.2.jpg", "photo.3.jpg" ...: the extension stays last for thumbnails.
QString Candidate(const QString &Name, int N) {
  if (N == 1) {
    return Name;
  }
  const qsizetype Dot = Name.lastIndexOf(u'.');
  if (Dot <= 0) {
    return QStringLiteral("%1.%2").arg(Name).arg(N);
  }
  return QStringLiteral("%1.%2%3").arg(Name.left(Dot)).arg(N).arg(Name.mid(Dot));
}

std::optional<TTrashEntry> KeepIn(const QString &Home, const QString &Path, TTrash::TKeep How) {
  if (!Prepare(Home)) {
    return std::nullopt;
  }
  const QString Absolute = QFileInfo(Path).absoluteFilePath();
  const QByteArray Info =
      "[Trash Info]\nPath=" + QUrl::toPercentEncoding(Absolute, "/") +
      "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
  const QString Name = QFileInfo(Path).fileName();
  for (int N = 1; N < 1000; ++N) {
    const QString Stored = Candidate(Name, N);
    TTrashEntry Entry{Absolute, Home + QStringLiteral("/files/") + Stored,
                      Home + QStringLiteral("/info/") + Stored + QStringLiteral(".trashinfo")};
    // The .trashinfo made exclusively claims the name, as the trash's readers expect.
    const int Fd =
        open(Encoded(Entry.InfoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return std::nullopt;
    }
    const bool InfoWritten = WriteAll(Fd, Info) && fsync(Fd) == 0;
    close(Fd);
    if (InfoWritten && QFileInfo::exists(Entry.FilesPath)) {
      unlink(Encoded(Entry.InfoPath).constData());
      continue;
    }
    const bool Kept =
        InfoWritten && (How == TTrash::TKeep::Link ? link(Encoded(Path).constData(),
                                                          Encoded(Entry.FilesPath).constData()) == 0
                                                   : CopyFile(Path, Entry.FilesPath));
    if (!Kept) {
      unlink(Encoded(Entry.InfoPath).constData());
      return std::nullopt;
    }
    SyncFolder(Home + QStringLiteral("/files"));
    return Entry;
  }
  return std::nullopt;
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

std::optional<TTrashEntry> TTrash::Keep(const QString &Path, TKeep How) const {
  if (FHome.isEmpty()) {
    return std::nullopt;
  }
  if (How == TKeep::Link && Prepare(FHome) &&
      DeviceOf(FHome + QStringLiteral("/files")) != DeviceOf(Path)) {
    if (auto Entry = KeepIn(TopTrashOf(Path), Path, How)) {
      return Entry;
    }
    How = TKeep::Copy;
  }
  return KeepIn(FHome, Path, How);
}

bool TTrash::Exists(const TTrashEntry &Entry) {
  return QFileInfo(Entry.FilesPath).isFile() && QFileInfo(Entry.InfoPath).isFile();
}

void TTrash::Remove(const TTrashEntry &Entry) {
  unlink(Encoded(Entry.FilesPath).constData());
  unlink(Encoded(Entry.InfoPath).constData());
}

} // namespace quadrel
