// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quadrel {

// Whether a file step follows a symlink at the path it is given, or fails on it.
enum class TLinks { Follow, Refuse };

} // namespace quadrel
