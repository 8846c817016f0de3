// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelFileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace quadrel {
long long Nanoseconds(const timespec &Time) {
  return static_cast<long long>(Time.tv_sec) * 1'000'000'000LL + Time.tv_nsec;
}

std::optional<TFileIdentity> FileIdentityOf(const QString &FileName) {
  struct stat Info {};
  if (::stat(QFile::encodeName(FileName).constData(), &Info) != 0) {
    return std::nullopt;
  }
  return TFileIdentity{{Info.st_dev, Info.st_ino},
                       Info.st_size,
                       Nanoseconds(Info.st_mtim),
                       Nanoseconds(Info.st_ctim)};
}

} // namespace quadrel
