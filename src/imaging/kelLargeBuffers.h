// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace quadrel {

// Large buffers (views, decoded pictures) come straight from the system and go back to it when
// freed. glibc would otherwise raise its mmap threshold to the largest buffer freed so far, up to
// 32 MiB, after which views of that size come from its per-thread arenas and stay resident once
// freed: each zoom round trip left the process larger. Called once, first thing in main().
void ReturnLargeBuffersToTheSystem();

// Drops the bitmap, on one of Qt's pool threads when it is large and this is its last holder:
// giving a view's pages back takes milliseconds that the thread about to draw or show the next
// view should not wait for.
void ReleaseElsewhere(QImage &&Bitmap);

} // namespace quadrel
