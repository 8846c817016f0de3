// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quadrel {

// Only A-Z become a-z; every other character stays as it is.
QString AsciiLower(const QString &Text);

// FileName unchanged when it already holds Ext anywhere (letter case aside), else FileName + Ext.
QString EnsureExt(const QString &FileName, const QString &Ext);

// Text for a terminal: control characters (C0, DEL, C1), which a file name may hold and a
// terminal would obey (set its title, clear the screen), written as \xNN instead.
QString EscapeControls(const QString &Text);

// Name order as people count: runs of ASCII digits compare by their value (2.jpg before
// 10.jpg, 07 beside 7), everything else by its characters, as a plain comparison would.
bool NaturalLess(const QString &A, const QString &B);

} // namespace quadrel
