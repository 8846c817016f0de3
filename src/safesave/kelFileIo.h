#pragma once

// Small POSIX file steps shared by the safe writer, the trash and undo: each reports failure
// instead of throwing, so that callers can undo what they began.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quadrel {

bool WriteAll(int Fd, const QByteArray &Data);
// The whole file behind Fd from its start; empty optional on a read error.
std::optional<QByteArray> ReadAll(int Fd);
std::optional<QByteArray> ReadFile(const QString &Path);
// A new file To (which must not exist) with From's bytes, synced; nothing left on failure.
bool CopyFile(const QString &From, const QString &To);
// Replaces the content of the existing file behind Fd with Data, keeping its inode.
bool OverwriteInPlace(int Fd, const QByteArray &Data);
void SyncFolder(const QString &Folder);

} // namespace quadrel
