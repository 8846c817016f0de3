// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quadrel {

// Modal chooser for an existing folder. An empty Dir starts where the previous choice
// was left. True on OK with Dir set (no trailing "/" except the root); false leaves Dir.
bool SelectDir(bool AllowCreate, QString &Dir);

} // namespace quadrel
