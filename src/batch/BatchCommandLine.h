// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program's arguments ask for: the window (with a folder or photo to open), a batch run
// in the terminal, a check of finished ID photos, the usage text, the version, or nothing,
// because they are wrong.

#include "BatchSettings.h"

#include <QString>
#include <QStringList>

namespace quadrel {

enum class TLaunchMode { Window, Batch, Check, Help, Version, Error };

struct TCommandLine {
  TLaunchMode Mode = TLaunchMode::Window;
  TBatchSettings Batch;       // Check mode: its size, preset and jobs
  QString CheckFolder;        // Check mode: the ID photos to check
  bool StandardGiven = false; // --preset or --size: else the check says which standard it used
  // Window mode: the arguments that are not options (the folder or photo to open), as given;
  // Qt's own options (-platform offscreen and the like) are left to QApplication.
  QStringList Positional;
  // Window mode: the camera window opens on this source at start (--camera), with 自动拍照
  // ticked (--auto-capture).
  QString Camera;
  bool AutoCapture = false;
  QString Error; // Error mode: what is wrong, in one line
};

// Arguments is argv without the program's name.
TCommandLine ParseCommandLine(const QStringList &Arguments);

// argv without the program's name, decoded as QCoreApplication decodes it, for a parse before
// the application object exists.
QStringList ArgumentsOf(int Argc, const char *const *Argv);

QString UsageText();
// "Quadrel" and the version.
QString VersionText();

} // namespace quadrel
