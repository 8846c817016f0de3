// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replaces a file's bytes so that its path always holds either the whole old file or the whole
// new one, and keeps the old one in the trash first when asked. A file with other hard links, or
// one whose owner the process cannot give to a new file, is written in place instead, after a
// copy of it is kept, so that its links and owner stay.

#include "kelLinks.h"
#include "kelTrash.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quadrel {

struct TReplaceReport {
  QString FileName;      // where the bytes went: a symlink's target
  bool Replaced = false; // a file was there before
  bool InPlace = false;
  std::optional<TTrashEntry> Original; // empty: nothing replaced, or no trash to keep it in
  QString NotKept;         // a file replaced with a trash to keep it in, but not kept: why
  QByteArray WrittenHash;  // of the new bytes, to tell later whether they changed
  dev_t WrittenDevice = 0; // the file that holds them
  ino_t WrittenInode = 0;
};

// Throws "不能创建文件" naming FileName when the target is not a regular file, may not be
// written by this process, or anything of the write fails; the old file is then untouched.
// A symlink at FileName is written through to its target; with TLinks::Refuse it is refused
// instead, and a link put there while the file is written is replaced, never followed.
TReplaceReport ReplaceFile(const QString &FileName, const QByteArray &Data,
                           const TTrash *KeepOriginalIn, TLinks Links = TLinks::Follow);

// The program's temporaries: ".quadrel-" eight hex digits ".tmp", whatever the target's name,
// so that names near the 255-byte limit can still be saved. Those left by a killed save are
// removed by the next save in the same folder.
bool IsOwnTemporaryName(const QString &Name);

} // namespace quadrel
