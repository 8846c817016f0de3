#pragma once

#include "AutoFrame.h"

#include <QString>

namespace quadrel {

// One short line for the status bar: the error, what the flags say, or that all went well.
QString StatusText(const TFrameResult &Result);

} // namespace quadrel
