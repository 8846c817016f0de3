#include "kelFindFile.h"

#include "kelstr.h"

#include <QDirIterator>

namespace quadrel {
namespace {

// From the last dot to the end, the dot included; empty without a dot.
QString Extension(const QString &Name) {
  const qsizetype Dot = Name.lastIndexOf(u'.');
  return Dot < 0 ? QString() : Name.mid(Dot);
}

bool Accepted(const QFileInfo &Entry, const QString &LowerMask) {
  if (IsDirectory(Entry)) {
    return false;
  }
  const QString Ext = AsciiLower(Extension(Entry.fileName()));
  return (!Ext.isEmpty() && LowerMask.contains(Ext)) || LowerMask.contains(QStringLiteral("*.*"));
}

} // namespace

bool IsDirectory(const QFileInfo &SearchRec) { return SearchRec.isDir(); }

int FindFiles(const QString &Folder, const QString &Mask, TFindFileProc Proc) {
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

} // namespace quadrel
