// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelFindFile.h"

#include "kelstr.h"

#include <QDirIterator>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <memory>

namespace quadrel {
namespace {

// From the last dot to the end, the dot included; empty without a dot.
QString Extension(const QString &Name) {
  const qsizetype Dot = Name.lastIndexOf(u'.');
  return Dot < 0 ? QString() : Name.mid(Dot);
}

// Regular files only: a FIFO or a device named x.jpg would block whoever opens it. A symlink
// counts as its target; a dangling one is listed and fails when it is opened.
bool IsListable(const QFileInfo &Entry) {
  return Entry.isFile() || (Entry.isSymLink() && !Entry.exists());
}

bool MaskTakes(const QString &LowerMask, const QString &Name) {
  const QString Ext = AsciiLower(Extension(Name));
  return (!Ext.isEmpty() && LowerMask.contains(Ext)) || LowerMask.contains(QStringLiteral("*.*"));
}

bool Accepted(const QFileInfo &Entry, const QString &LowerMask) {
  if (IsDirectory(Entry) || !IsListable(Entry)) {
    return false;
  }
  return MaskTakes(LowerMask, Entry.fileName());
}

} // namespace

bool IsDirectory(const QFileInfo &SearchRec) {
  return SearchRec.isDir();
}

int FindFiles(const QString &Folder, const QString &Mask, const TFindFileProc &Proc) {
  if (Folder.isEmpty()) {
    return 0;
  }
  const QString Base = Folder.endsWith(u'/') ? Folder.chopped(1) : Folder;
  const QString LowerMask = AsciiLower(Mask);
  int Count = 0;
  try {
    bool Stop = false;
    // Unsorted on purpose: the list keeps the order the file system reports.
    QDirIterator It(Base.isEmpty() ? QStringLiteral("/") : Base,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (!Stop && It.hasNext()) {
      const QFileInfo Entry = It.nextFileInfo();
      try {
        if (!Accepted(Entry, LowerMask)) {
          continue;
        }
        if (Proc != nullptr) {
          Proc(Base + u'/' + Entry.fileName(), 0, Stop);
        }
        ++Count;
      } catch (...) {
        // One bad entry must not end the scan.
      }
    }
  } catch (...) {
  }
  return Count;
}

int CountNonUtf8Names(const QString &Folder, const QString &Mask) {
  if (Folder.isEmpty()) {
    return 0;
  }
  const std::unique_ptr<DIR, int (*)(DIR *)> Dir(opendir(QFile::encodeName(Folder).constData()),
                                                 closedir);
  if (!Dir) {
    return 0;
  }
  const QString LowerMask = AsciiLower(Mask);
  int Count = 0;
  while (const dirent *Entry = readdir(Dir.get())) {
    const QByteArray Raw(Entry->d_name);
    const QString Name = QString::fromUtf8(Raw);
    // Invalid UTF-8 decodes to replacement characters and does not come back as the same bytes.
    if (Name.toUtf8() != Raw && MaskTakes(LowerMask, Name) && Entry->d_type != DT_DIR) {
      ++Count;
    }
  }
  return Count;
}

bool IsUnreadableFolder(const QString &Folder) {
  if (Folder.isEmpty()) {
    return false;
  }
  DIR *Dir = opendir(QFile::encodeName(Folder).constData());
  if (Dir != nullptr) {
    closedir(Dir);
    return false;
  }
  return errno != ENOENT && errno != ENOTDIR;
}

} // namespace quadrel
