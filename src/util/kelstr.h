#pragma once

#include <QString>

namespace quadrel {

// Only A-Z become a-z; every other character stays as it is.
QString AsciiLower(const QString &Text);

// FileName unchanged when it already holds Ext anywhere (letter case aside), else FileName + Ext.
QString EnsureExt(const QString &FileName, const QString &Ext);

} // namespace quadrel
