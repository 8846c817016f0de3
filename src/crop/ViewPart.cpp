// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewPart.h"

#include "kelOrientation.h"
#include "kelerror.h"

#include <algorithm>

namespace quadrel {
namespace {

struct TSpan {
  long long First;
  long long Last; // included
};

// The view columns (or rows) that output samples 0 .. Count - 1 map onto, as CutCrop maps them:
// the mapping is monotonic, so its ends are at the first and the last sample.
TSpan SampledSpan(int Start, int End, int Count) {
  const long long Source = static_cast<long long>(End) - Start;
  const long long A = Start;
  const long long B = Start + (Source * (Count - 1)) / Count;
  return {std::min(A, B), std::max(A, B)};
}

} // namespace

TViewPart DrawViewPart(const TViewDescription &View, const TCropFrame &Frame, int Width, int Height,
                       const TDecodedPhoto *Decoded) {
  const QSize ViewSize(View.Width, View.Height);
  TViewPart Part;
  if (Width < 1 || Height < 1) {
    return Part;
  }
  const TSpan Columns = SampledSpan(Frame.Left, Frame.Right, Width);
  const TSpan Rows = SampledSpan(Frame.Top, Frame.Bottom, Height);
  const long long Left = std::max(Columns.First, 0LL);
  const long long Right = std::min(Columns.Last + 1, static_cast<long long>(ViewSize.width()));
  const long long Top = std::max(Rows.First, 0LL);
  const long long Bottom = std::min(Rows.Last + 1, static_cast<long long>(ViewSize.height()));
  if (Left >= Right || Top >= Bottom) {
    return Part;
  }
  const int X = static_cast<int>(Left);
  const int Y = static_cast<int>(Top);
  const auto PartWidth = static_cast<int>(Right - Left);
  const auto PartHeight = static_cast<int>(Bottom - Top);
  Part.Origin = QPoint(X, Y);
  Part.Pixels = QImage(PartWidth, PartHeight, QImage::Format_RGB32);
  if (Part.Pixels.isNull()) {
    throw EKelError(
        QStringLiteral("内存不足，不能显示 %1 × %2 的照片").arg(PartWidth).arg(PartHeight));
  }
  Part.Pixels.fill(Qt::white);
  // The destination is the whole view, placed so that this part of it falls on the target.
  const TCorners Whole = OrientedCorners(View.Orientation, View.Width, View.Height);
  const auto Shifted = [X, Y](TPoint P) { return TPoint{P.x - X, P.y - Y}; };
  // Another photo's pixels never reach this one's part.
  if (Decoded != nullptr && Decoded->FileName == View.FileName) {
    if (const std::optional<TDrawOutcome> Drawn = DrawDecodedPhoto(
            *Decoded, Part.Pixels, Shifted(Whole.P0), Shifted(Whole.P1), Shifted(Whole.P2))) {
      Part.Outcome = *Drawn;
      return Part;
    }
  }
  Part.Outcome = DrawImageFileChecked(View.FileName, Part.Pixels, Shifted(Whole.P0),
                                      Shifted(Whole.P1), Shifted(Whole.P2));
  return Part;
}

} // namespace quadrel
