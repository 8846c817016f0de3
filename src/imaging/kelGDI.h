// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelDecodedPhoto.h"
#include "kelTypes.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <optional>

namespace quadrel {

// Draws the whole image file onto the parallelogram P0 (upper-left), P1 (upper-right),
// P2 (lower-left) of Target. Reports nothing: a file that cannot be read leaves Target as it was.
void DrawImageFile(const QString &FileName, QImage &Target, TPoint P0, TPoint P1, TPoint P2);

// How much of the picture reached Target. Partial: a damaged file stopped the decode, and the
// rows it did not reach keep Target's pixels. Nothing: no pixel of the file was drawn (it cannot
// be opened, is not a regular file, its header is bad, or Target is empty).
enum class TDrawOutcome { Complete, Partial, Nothing };

// DrawImageFile that tells how it went; never throws. Once *Stop is set, a JPEG draw stops at
// the next row and reports what it reached, for work nobody waits for any more.
TDrawOutcome DrawImageFileChecked(const QString &FileName, QImage &Target, TPoint P0, TPoint P1,
                                  TPoint P2, const std::atomic<bool> *Stop = nullptr);

// Draws Photo as DrawImageFileChecked draws its file, pixel for pixel, when that draw would decode
// the file at Photo's scale; nullopt, drawing nothing, when it would decode at another scale or
// Target's format is not one of the 32-bit RGB ones (then draw from the file).
std::optional<TDrawOutcome> DrawDecodedPhoto(const TDecodedPhoto &Photo, QImage &Target, TPoint P0,
                                             TPoint P1, TPoint P2);

} // namespace quadrel
