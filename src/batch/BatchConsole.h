// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The modes of the command line that need no window: the usage text, the version, a clear
// message for wrong arguments, and a batch run in the terminal.

#include "BatchCommandLine.h"
#include "BatchProgress.h"

#include <QString>

namespace quadrel {

// Exit statuses, for scripts.
inline constexpr int ExitAllWritten = 0;
// Some photo flagged, failed, or not done (cancelled), or failing its check when one was asked
// for; for --check, some photo fails or cannot be read.
inline constexpr int ExitNotAllWritten = 1;
inline constexpr int ExitBadArguments = 2; // or the run could not start

// Prints what Line asks for and, for a batch, runs it: a progress line on standard error when
// that is a terminal, the summary on standard output. Ctrl+C or SIGTERM cancels the run, so
// that every file written stays whole and no temporary is left. Returns the exit status.
int RunCommandLine(const TCommandLine &Line);

// "12/40  3.2 张/秒  还要 8 秒  IMG_0012.jpg"
QString ProgressLine(const TBatchProgress &Progress);

} // namespace quadrel
