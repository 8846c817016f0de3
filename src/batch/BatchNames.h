// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quadrel {

// Why Pattern cannot name the crops (empty when it can): it must hold {name} or {n}, so that no
// two photos get one name, and nothing that leaves the output folder.
QString NamePatternProblem(const QString &Pattern);

// The crop's file name for the photo PhotoName, number Number of Count: {name} becomes the
// photo's name without its extension, {n} the number padded with zeros to Count's digits, and
// the photo's own extension follows.
QString OutputName(const QString &Pattern, const QString &PhotoName, int Number, int Count);

} // namespace quadrel
