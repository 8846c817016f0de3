// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace quadrel {

// Modal chooser for an existing folder. An empty Dir starts where the previous choice
// was left. True on OK with Dir set (no trailing "/" except the root); false leaves Dir.
bool SelectDir(bool AllowCreate, QString &Dir);

// Modal chooser for a JPEG file to write, found by ObjectName; it opens on FileName unless that
// is empty. ConfirmOverwrite asks before an existing file is chosen. True on OK with FileName set.
bool SelectJpegName(QWidget *Owner, const QString &Caption, const QString &ObjectName,
                    bool ConfirmOverwrite, QString &FileName);

} // namespace quadrel
