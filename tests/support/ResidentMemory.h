// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The process's resident memory, for tests and benchmarks that watch it.

#include <cstdio>
#include <unistd.h>

namespace quadrel {

// In MB (10^6 bytes), from /proc/self/statm; 0 where it cannot be read.
inline double ResidentMb() {
  long Pages = 0;
  long Resident = 0;
  FILE *Statm = std::fopen("/proc/self/statm", "r");
  if (Statm == nullptr) {
    return 0;
  }
  const bool Read = std::fscanf(Statm, "%ld %ld", &Pages, &Resident) == 2;
  std::fclose(Statm);
  return Read ? static_cast<double>(Resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6
              : 0;
}

} // namespace quadrel
