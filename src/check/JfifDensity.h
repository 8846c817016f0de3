// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <optional>

namespace quadrel {

// The print density a JPEG's JFIF segment gives, in dots per inch (dots per centimetre are
// converted); nothing when Head, the file's first bytes, holds no JFIF segment before the scan or
// it gives an aspect ratio only.
std::optional<double> JfifDensity(const QByteArray &Head);

// The JPEG quality, 1 to 100, whose IJG scaling of the standard luminance table comes nearest
// the file's first table; nothing when Head holds none before the scan.
std::optional<int> JpegQuality(const QByteArray &Head);

// Enough of a file for JfifDensity: the JFIF segment comes first, at most behind an EXIF one.
inline constexpr qsizetype JfifHeadBytes = 256 * 1024;

} // namespace quadrel
