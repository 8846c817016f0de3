// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelLargeBuffers.h"

#include <QThreadPool>
#include <malloc.h>
#include <new>

namespace quadrel {

namespace {

// Above a few hundred rows of a photo; a fixed value also stops glibc moving it.
constexpr int LargeBufferBytes = 1 << 20;
// A 24 MP view at zoom 60 (35 MB) took 5 to 25 ms to unmap on a loaded 15-core machine; a thread
// hop costs tens of microseconds, so below a few megabytes the caller drops it itself.
constexpr qsizetype ElsewhereBytes = 4 << 20;

} // namespace

void ReturnLargeBuffersToTheSystem() {
  mallopt(M_MMAP_THRESHOLD, LargeBufferBytes);
}

void ReleaseElsewhere(QImage &&Bitmap) {
  QImage Doomed = std::move(Bitmap);
  if (Doomed.isNull() || !Doomed.isDetached() || Doomed.sizeInBytes() < ElsewhereBytes) {
    return;
  }
  try {
    QThreadPool::globalInstance()->start(
        [Doomed = std::move(Doomed)]() mutable { Doomed = QImage(); });
  } catch (const std::bad_alloc &) {
    // Then it goes here, as it always could.
  }
}

} // namespace quadrel
