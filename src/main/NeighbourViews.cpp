// SPDX-License-Identifier: GPL-3.0-or-later
#include "NeighbourViews.h"

#include "kelViewCache.h"

namespace quadrel {
namespace {

// The view of a photo at Zoom as the window shows it; nothing when its header cannot be read
// (the window will say so when the user gets there).
std::optional<TViewDescription> ViewOf(const QString &FileName, int Zoom, bool Turned) {
  try {
    return DescribeView(FileName, ReadPhotoHeader(FileName), Zoom, Turned);
  } catch (...) {
    return std::nullopt;
  }
}

} // namespace

std::vector<TViewDescription> NeighboursToDraw(const QStringList &Files,
                                               const TNeighbourQuery &Query) {
  std::vector<TViewDescription> Wanted;
  if (Query.ViewWidth <= 0 || Query.ViewHeight <= 0) {
    return Wanted;
  }
  for (const int Index :
       NeighbourOrder(Query.Shown, static_cast<int>(Files.size()), Query.Step, Query.Ahead)) {
    const std::optional<TViewDescription> View = ViewOf(Files[Index], Query.Zoom, Query.Turned);
    if (View && View->Width == Query.ViewWidth && View->Height == Query.ViewHeight) {
      Wanted.push_back(*View);
    }
  }
  return Wanted;
}

} // namespace quadrel
