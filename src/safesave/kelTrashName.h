// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names of kept files in the trash: one per kept original, the extension last for thumbnails,
// and short enough that the entry's NAME.trashinfo still fits in one file name.

#include <QString>
#include <cstdint>

namespace quadrel {

inline constexpr int TrashInfoSuffixBytes = 10; // ".trashinfo"

// The Attempt-th name tried for Name, in the byte length of the file system's names (MaxBytes
// for the whole entry name, .trashinfo not counted): "photo.jpg", "photo.2.jpg", ...; a stem
// too long for the room left is cut at a character's end.
QString TrashEntryName(const QString &Name, std::uint64_t Attempt, int MaxBytes);

// The number to try after Attempt: counting at first, then random, so that a name kept many
// times over (1.jpg from a camera) never runs out of free names and never takes long to find one.
std::uint64_t NextTrashAttempt(std::uint64_t Attempt);

} // namespace quadrel
