// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelViewDescription.h"

#include "kelViewSize.h"

namespace quadrel {

TViewDescription DescribeView(const QString &FileName, const TPhotoHeader &Header, int Zoom,
                              bool AsShown) {
  const QSize Shown = Header.Shown(AsShown);
  return {FileName,
          Zoom,
          ZoomedSide(Shown.width(), Zoom),
          ZoomedSide(Shown.height(), Zoom),
          Header.Turn(AsShown),
          {}};
}

} // namespace quadrel
