#pragma once

#include "kelTypes.h"

#include <QImage>
#include <QString>

namespace quadrel {

// Draws the whole image file onto the parallelogram P0 (upper-left), P1 (upper-right),
// P2 (lower-left) of Target. Reports nothing: a file that cannot be read leaves Target as it was.
void DrawImageFile(const QString &FileName, QImage &Target, TPoint P0, TPoint P1, TPoint P2);

} // namespace quadrel
