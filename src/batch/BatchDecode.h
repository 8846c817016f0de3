// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BatchSettings.h"
#include "kelOrientation.h"

namespace quadrel {

// The fast DCT scale, in eighths, a batch photo is decoded at once for its face search and its
// crop: at least the face search's, and what the crop of a usual portrait needs, guessed from
// the header and the output size alone. The guess only saves time: a crop whose view the window
// would decode at another scale is decoded again at that one.
int SharedEighths(const TPhotoHeader &Header, const TBatchSettings &Settings);

} // namespace quadrel
