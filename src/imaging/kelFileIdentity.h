// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Is this still the very file it was": the file system's node of a name and the marks a rewrite
// leaves on it. A rewrite can keep the size and set the modification time back, but it cannot set
// the change time, and both times are kept to the nanosecond the file system records.

#include <QString>
#include <compare>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace quadrel {

// The file itself, whatever name it is reached by: a hard link or a symbolic link to it has
// the same node.
struct TFileNode {
  dev_t Device = 0;
  ino_t Inode = 0;
  auto operator<=>(const TFileNode &) const = default; // NOLINT(modernize-use-nullptr): a tidy bug
};

struct TFileIdentity {
  TFileNode Node;
  off_t Size = 0;
  long long MTimeNs = 0;
  long long CTimeNs = 0;
  bool operator==(const TFileIdentity &) const = default;
};

// A time stamp of the kernel's, as the identity keeps its times.
long long Nanoseconds(const timespec &Time);

// The file FileName names now, following symbolic links; nothing when it cannot be looked at.
std::optional<TFileIdentity> FileIdentityOf(const QString &FileName);

} // namespace quadrel
