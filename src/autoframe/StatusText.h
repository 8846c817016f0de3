// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AutoFrame.h"

#include <QString>

namespace quadrel {

// One short line for the status bar: the error, what the flags say, or that all went well.
QString StatusText(const TFrameResult &Result);

} // namespace quadrel
