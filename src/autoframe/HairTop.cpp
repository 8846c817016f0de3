// SPDX-License-Identifier: GPL-3.0-or-later
#include "HairTop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quadrel {

namespace {

// The background is sampled in the top 1/40 of the picture, at least two rows.
constexpr int BandShare = 40;
constexpr int MinBandRows = 2;
// Mean absolute deviation of the band, in grey levels, above which it is not a plain background.
constexpr double PlainSpread = 10.0;
// A pixel matches the background within three spreads of its level, and never less than this.
constexpr double MinTolerance = 12.0;
// A row matches when nearly all its pixels do: a few strands of hair do not make it background.
constexpr double RowMatchShare = 0.9;
// Three matching rows in a row, so that one light row inside the hair does not end it.
constexpr int MatchRun = 3;
// A head's top is between 0.8 and 2 eye-to-chin distances above the eye line: the crown alone is
// about 1, hair adds to it, and the hairline of a forehead sits lower than 0.8.
constexpr double NearestTop = 0.8;
constexpr double FarthestTop = 2.0;

struct TBackground {
  double Level;
  double Tolerance;
};

class TRows {
public:
  TRows(const TGrayPicture &Picture, int Left, int Right)
      : FPicture(Picture), FLeft(Left), FRight(Right) {}

  std::optional<TBackground> Background(int Rows) const {
    double Sum = 0.0;
    for (int Y = 0; Y < Rows; ++Y) {
      for (int X = FLeft; X < FRight; ++X) {
        Sum += At(X, Y);
      }
    }
    const double Count = double(Rows) * (FRight - FLeft);
    const double Level = Sum / Count;
    double Spread = 0.0;
    for (int Y = 0; Y < Rows; ++Y) {
      for (int X = FLeft; X < FRight; ++X) {
        Spread += std::abs(At(X, Y) - Level);
      }
    }
    Spread /= Count;
    if (Spread > PlainSpread) {
      return std::nullopt;
    }
    return TBackground{Level, std::max(MinTolerance, 3.0 * Spread)};
  }

  bool Matches(int Y, const TBackground &Background) const {
    int Matching = 0;
    for (int X = FLeft; X < FRight; ++X) {
      Matching += std::abs(At(X, Y) - Background.Level) <= Background.Tolerance ? 1 : 0;
    }
    return Matching >= RowMatchShare * (FRight - FLeft);
  }

private:
  double At(int X, int Y) const {
    return FPicture.Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FPicture.Width) +
                           static_cast<std::size_t>(X)];
  }

  const TGrayPicture &FPicture;
  int FLeft;
  int FRight;
};

} // namespace

std::optional<double> FindHairTop(const TGrayPicture &Picture, const THairSearch &Search) {
  const int Left = std::clamp(static_cast<int>(std::floor(Search.Left)), 0, Picture.Width);
  const int Right = std::clamp(static_cast<int>(std::ceil(Search.Right)), 0, Picture.Width);
  const int Band = Search.BandRows > 0 ? std::max(MinBandRows, Search.BandRows)
                                       : std::max(MinBandRows, Picture.Height / BandShare);
  // The rows between which a head's top may be, as top edges of hair rows.
  const auto Highest = std::max(
      Band + MatchRun, static_cast<int>(std::ceil(Search.EyeY - FarthestTop * Search.EyeToChin)));
  const auto Lowest =
      std::min(static_cast<int>(std::floor(Search.EyeY - NearestTop * Search.EyeToChin)),
               static_cast<int>(std::floor(Search.BrowY)));
  if (Right - Left < 2 || Search.EyeToChin <= 0.0 || Lowest < Highest || Lowest >= Picture.Height) {
    return std::nullopt;
  }
  const TRows Rows(Picture, Left, Right);
  const std::optional<TBackground> Background = Rows.Background(Band);
  if (!Background) {
    return std::nullopt;
  }
  // Matches[Y] for rows 0 .. Start; row Start is below the top edge of hair row Start.
  const int Start = std::min(static_cast<int>(std::floor(Search.BrowY)), Picture.Height - 1);
  std::vector<char> Matches(static_cast<std::size_t>(Start) + 1);
  for (int Y = 0; Y <= Start; ++Y) {
    Matches[static_cast<std::size_t>(Y)] = Rows.Matches(Y, *Background) ? 1 : 0;
  }
  const auto Match = [&](int Y) { return Matches[static_cast<std::size_t>(Y)] != 0; };
  // Hair row Top under MatchRun background rows: the first such step up from the brows.
  for (int Top = Start; Top >= MatchRun; --Top) {
    if (Match(Top)) {
      continue;
    }
    bool Run = true;
    for (int Y = Top - MatchRun; Y < Top; ++Y) {
      Run = Run && Match(Y);
    }
    if (!Run) {
      continue;
    }
    if (Top > Lowest) {
      continue; // a forehead's hairline against a background of its own shade
    }
    if (Top < Highest) {
      return std::nullopt;
    }
    return double(Top);
  }
  return std::nullopt;
}

} // namespace quadrel
