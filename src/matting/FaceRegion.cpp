// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaceRegion.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

namespace {

// The head with its hair around the landmarks (brows to chin), in face heights and widths:
// hair rises up to 0.9 face heights above the brows and stands out 0.3 face widths aside.
constexpr double HairAboveBrows = 0.9;
constexpr double HeadHalfWidth = 0.8;
constexpr double HeadMargin = 1.1;

double Cross(QPointF O, QPointF A, QPointF B) {
  return (A.x() - O.x()) * (B.y() - O.y()) - (A.y() - O.y()) * (B.x() - O.x());
}

// Andrew's monotone chain.
std::vector<QPointF> ConvexHull(std::vector<QPointF> Points) {
  std::sort(Points.begin(), Points.end(), [](QPointF A, QPointF B) {
    return A.x() < B.x() || (A.x() == B.x() && A.y() < B.y());
  });
  if (Points.size() < 3) {
    return {};
  }
  std::vector<QPointF> Hull(2 * Points.size());
  std::size_t K = 0;
  for (const QPointF &P : Points) {
    while (K >= 2 && Cross(Hull[K - 2], Hull[K - 1], P) <= 0) {
      --K;
    }
    Hull[K++] = P;
  }
  for (std::size_t I = Points.size() - 1, Lower = K + 1; I > 0; --I) {
    const QPointF &P = Points[I - 1];
    while (K >= Lower && Cross(Hull[K - 2], Hull[K - 1], P) <= 0) {
      --K;
    }
    Hull[K++] = P;
  }
  Hull.resize(K - 1);
  return Hull.size() >= 3 ? Hull : std::vector<QPointF>{};
}

// Where the row at height Y crosses the convex hull, as [Left, Right]; empty when it misses.
bool RowSpan(const std::vector<QPointF> &Hull, double Y, double &Left, double &Right) {
  Left = 1e300;
  Right = -1e300;
  for (std::size_t I = 0; I < Hull.size(); ++I) {
    const QPointF A = Hull[I];
    const QPointF B = Hull[(I + 1) % Hull.size()];
    if ((A.y() <= Y && B.y() >= Y) || (B.y() <= Y && A.y() >= Y)) {
      const double X =
          A.y() == B.y() ? A.x() : A.x() + (Y - A.y()) * (B.x() - A.x()) / (B.y() - A.y());
      Left = std::min({Left, X, A.y() == B.y() ? B.x() : X});
      Right = std::max({Right, X, A.y() == B.y() ? B.x() : X});
    }
  }
  return Left <= Right;
}

} // namespace

TFaceRegion::TFaceRegion(const std::vector<QPointF> &Points) : FHull(ConvexHull(Points)) {
  if (FHull.empty()) {
    return;
  }
  double L = FHull[0].x(), R = L, T = FHull[0].y(), B = T;
  for (const QPointF &P : FHull) {
    L = std::min(L, P.x());
    R = std::max(R, P.x());
    T = std::min(T, P.y());
    B = std::max(B, P.y());
  }
  FBounds = QRectF(QPointF(L, T), QPointF(R, B));
}

std::vector<unsigned char> TFaceRegion::Inside(QSize Image) const {
  std::vector<unsigned char> Mask(static_cast<std::size_t>(Image.width()) * Image.height(), 0);
  if (Empty()) {
    return Mask;
  }
  const int Top = std::max(0, static_cast<int>(std::floor(FBounds.top())));
  const int Bottom = std::min(Image.height() - 1, static_cast<int>(std::ceil(FBounds.bottom())));
  for (int Y = Top; Y <= Bottom; ++Y) {
    double Left = 0.0, Right = 0.0;
    if (!RowSpan(FHull, Y + 0.5, Left, Right)) {
      continue;
    }
    const int From = std::max(0, static_cast<int>(std::ceil(Left - 0.5)));
    const int To = std::min(Image.width() - 1, static_cast<int>(std::floor(Right - 0.5)));
    std::fill_n(Mask.begin() + static_cast<std::ptrdiff_t>(Y) * Image.width() + From,
                std::max(0, To - From + 1), 1);
  }
  return Mask;
}

std::vector<unsigned char> TFaceRegion::BackdropCandidates(QSize Image) const {
  std::vector<unsigned char> Mask(static_cast<std::size_t>(Image.width()) * Image.height(), 1);
  if (Empty()) {
    return Mask;
  }
  const double FaceHeight = FBounds.height();
  const double HeadTop = FBounds.top() - HairAboveBrows * FaceHeight;
  const double CX = FBounds.center().x();
  const double CY = (HeadTop + FBounds.bottom()) / 2.0;
  const double RX = HeadMargin * HeadHalfWidth * FBounds.width();
  const double RY = HeadMargin * (FBounds.bottom() - HeadTop) / 2.0;
  const int Chin = static_cast<int>(std::floor(FBounds.bottom()));
  for (int Y = 0; Y < Image.height(); ++Y) {
    unsigned char *Row = Mask.data() + static_cast<std::size_t>(Y) * Image.width();
    if (Y >= Chin) {
      std::fill_n(Row, Image.width(), 0);
      continue;
    }
    const double DY = (Y + 0.5 - CY) / RY;
    if (DY * DY >= 1.0) {
      continue;
    }
    const double Half = RX * std::sqrt(1.0 - DY * DY);
    const int From = std::max(0, static_cast<int>(std::floor(CX - Half)));
    const int To = std::min(Image.width() - 1, static_cast<int>(std::ceil(CX + Half)));
    std::fill_n(Row + From, std::max(0, To - From + 1), 0);
  }
  return Mask;
}

} // namespace quadrel
