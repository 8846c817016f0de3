// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quadrel {

// Large buffers (views, decoded pictures) come straight from the system and go back to it when
// freed. glibc would otherwise raise its mmap threshold to the largest buffer freed so far, up to
// 32 MiB, after which views of that size come from its per-thread arenas and stay resident once
// freed: each zoom round trip left the process larger. Called once, first thing in main().
void ReturnLargeBuffersToTheSystem();

} // namespace quadrel
