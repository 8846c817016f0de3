// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace quadrel {

// The EXIF orientation tag (1..8) of an APP1 segment's body, from its "Exif\0\0" on; 0 when the
// segment is not EXIF, has no such tag or is damaged. Reads nothing outside Data[0, Size).
int ExifOrientation(const unsigned char *Data, std::size_t Size);

} // namespace quadrel
