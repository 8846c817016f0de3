// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <vector>

namespace quadrel::test {

// Crops whose files grow with the quality in different ways: a smooth portrait, the same with
// grain (raw, and as a camera's JPEG keeps it), a flat backdrop, a tiny and a large crop.
struct TIdCrop {
  const char *Name;
  QImage Picture;
};
const std::vector<TIdCrop> &IdCrops();

// The portrait shrunk to an ID card's 358 x 441.
const QImage &PortraitCrop();

} // namespace quadrel::test
