// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QString>
#include <functional>

namespace quadrel {

// Called once per accepted file; setting Stop ends the scan after this file.
using TFindFileProc = std::function<void(const QString &FileName, int Flag, bool &Stop)>;

// Lists the files of Folder (never its subfolders) whose extension occurs in Mask,
// in the order the directory listing reports them. Never throws; returns the count.
int FindFiles(const QString &Folder, const QString &Mask, const TFindFileProc &Proc);

bool IsDirectory(const QFileInfo &SearchRec);

// How many entries of Folder that the mask would take are left out of FindFiles because their
// names are not UTF-8 (GBK or Latin-1 names from other systems): no QString can name them.
int CountNonUtf8Names(const QString &Folder, const QString &Mask);

// A folder that is there but cannot be listed (no permission to read it): FindFiles finds
// nothing in it, which is not the same as a folder without photos.
bool IsUnreadableFolder(const QString &Folder);

} // namespace quadrel
