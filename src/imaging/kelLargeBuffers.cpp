// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelLargeBuffers.h"

#include <malloc.h>

namespace quadrel {

namespace {

// Above a few hundred rows of a photo; a fixed value also stops glibc moving it.
constexpr int LargeBufferBytes = 1 << 20;

} // namespace

void ReturnLargeBuffersToTheSystem() {
  mallopt(M_MMAP_THRESHOLD, LargeBufferBytes);
}

} // namespace quadrel
