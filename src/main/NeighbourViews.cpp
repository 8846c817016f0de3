#include "NeighbourViews.h"

#include "PlacementRules.h"
#include "kelOrientation.h"
#include "kelViewCache.h"
#include "kelimage.h"

namespace quadrel {
namespace {

// The view size of a photo at Zoom as the window shows it; nothing when its header cannot be
// read (the window will say so when the user gets there).
std::optional<QSize> ViewSizeOf(const QString &FileName, int Zoom, bool Turned) {
  try {
    TJPEGImage Jpeg;
    Jpeg.LoadFromFile(FileName);
    const bool Swap = Turned && SwapsSides(Jpeg.Orientation());
    const int W = Swap ? Jpeg.Height() : Jpeg.Width();
    const int H = Swap ? Jpeg.Width() : Jpeg.Height();
    return QSize(ZoomedSide(W, Zoom), ZoomedSide(H, Zoom));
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
      TJPEGImage Jpeg;
      Jpeg.LoadFromFile(FileName);
      Orientation = Jpeg.Orientation();
    } catch (...) {
      // Drawn as stored; the draw itself reports what is wrong with the file.
    }
  }
  return DrawTurned(FileName, View, Orientation, &Stop);
}

} // namespace quadrel
