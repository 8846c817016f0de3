// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small POSIX file steps shared by the safe writer, the trash and undo: each reports failure
// instead of throwing, so that callers can undo what they began.

#include "kelLinks.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quadrel {

bool WriteAll(int Fd, const QByteArray &Data);
// The whole file behind Fd from its start; empty optional on a read error.
std::optional<QByteArray> ReadAll(int Fd);
// A regular file's bytes; with TLinks::Refuse a symlink at Path is not followed but fails.
std::optional<QByteArray> ReadFile(const QString &Path, TLinks Links = TLinks::Follow);
// A new file To (which must not exist) with Data, synced; nothing left on failure.
bool WriteNewFile(const QString &To, const QByteArray &Data);
// Replaces the content of the existing file behind Fd with Data, keeping its inode.
bool OverwriteInPlace(int Fd, const QByteArray &Data);
void SyncFolder(const QString &Folder);
// SHA-256, to tell later whether a file still holds the bytes it was given.
QByteArray ContentHash(const QByteArray &Data);
// A short reason for a failed file step, from its errno, for "…，原照片没有保留" and the like.
QString ReasonOf(int Errno);

} // namespace quadrel
