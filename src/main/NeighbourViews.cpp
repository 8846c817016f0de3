#include "NeighbourViews.h"

#include "PlacementRules.h"
#include "kelOrientation.h"
#include "kelViewCache.h"

namespace quadrel {
namespace {

// The view size of a photo at Zoom as the window shows it; nothing when its header cannot be
// read (the window will say so when the user gets there).
std::optional<QSize> ViewSizeOf(const QString &FileName, int Zoom, bool Turned) {
  try {
    const QSize Shown = ReadPhotoHeader(FileName).Shown(Turned);
    return QSize(ZoomedSide(Shown.width(), Zoom), ZoomedSide(Shown.height(), Zoom));
  } catch (...) {
    return std::nullopt;
  }
}

} // namespace

QStringList NeighboursToDraw(const QStringList &Files, const TNeighbourQuery &Query) {
  QStringList Wanted;
  if (Query.ViewWidth <= 0 || Query.ViewHeight <= 0) {
    return Wanted;
  }
  const QSize Size(Query.ViewWidth, Query.ViewHeight);
  for (const int Index :
       NeighbourOrder(Query.Shown, static_cast<int>(Files.size()), Query.Step, Query.Ahead)) {
    const QString &File = Files[Index];
    if (ViewSizeOf(File, Query.Zoom, Query.Turned) == Size) {
      Wanted << File;
    }
  }
  return Wanted;
}

TDrawOutcome DrawView(const QString &FileName, QImage &View, bool Turned,
                      const std::atomic<bool> &Stop) {
  int Orientation = 0;
  if (Turned) {
    try {
      Orientation = ReadPhotoHeader(FileName).Orientation;
    } catch (...) {
      // Drawn as stored; the draw itself reports what is wrong with the file.
    }
  }
  return DrawTurned(FileName, View, Orientation, &Stop);
}

} // namespace quadrel
