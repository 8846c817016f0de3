// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a photo's view is drawn from, as one value: the window's view, the neighbour cache, the
// crop engine and the batch describe a view alike, and a view drawn for one description is
// never shown for another (another turn, another size, another backdrop).

#include "kelOrientation.h"

#include <QColor>
#include <QString>
#include <optional>

namespace quadrel {

// What is behind the person: the photo's own backdrop, or a plain colour put in its place.
struct TViewBackdrop {
  std::optional<QRgb> Colour; // none: the photo's own, kept as it is
  bool operator==(const TViewBackdrop &) const = default;
};

struct TViewDescription {
  QString FileName;
  int Zoom = 100; // the window's zoom, 0..MaxZoom % of the photo's size
  int Width = 0;  // the view's size at that zoom, as drawn
  int Height = 0;
  int Orientation = 0; // the turn drawn: 2..8, or 0 as stored
  TViewBackdrop Backdrop;
  bool operator==(const TViewDescription &) const = default;
};

// The view of the photo with this header at Zoom, shown as taken or as stored.
TViewDescription DescribeView(const QString &FileName, const TPhotoHeader &Header, int Zoom,
                              bool AsShown);

} // namespace quadrel
