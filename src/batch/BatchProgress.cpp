// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchProgress.h"

#include <algorithm>
#include <cmath>

namespace quadrel {

std::optional<double> SecondsLeft(const TBatchProgress &Progress) {
  if (Progress.Done <= 0 || Progress.ElapsedSeconds <= 0) {
    return std::nullopt;
  }
  return Progress.ElapsedSeconds / Progress.Done * (Progress.Total - Progress.Done);
}

double PhotosPerSecond(const TBatchProgress &Progress) {
  return Progress.ElapsedSeconds > 0 ? Progress.Done / Progress.ElapsedSeconds : 0.0;
}

QString DurationText(double Seconds) {
  if (!(Seconds >= 1)) {
    return QStringLiteral("不到 1 秒");
  }
  // Rounded up: "8 秒" left should not run out before the count does.
  const auto Whole = static_cast<long long>(std::ceil(std::min(Seconds, 1e9)));
  const long long Hours = Whole / 3600;
  const long long Minutes = Whole / 60 % 60;
  const long long Rest = Whole % 60;
  if (Hours > 0) {
    return QStringLiteral("%1 小时 %2 分").arg(Hours).arg(Minutes, 2, 10, QChar(u'0'));
  }
  if (Minutes > 0) {
    return QStringLiteral("%1 分 %2 秒").arg(Minutes).arg(Rest, 2, 10, QChar(u'0'));
  }
  return QStringLiteral("%1 秒").arg(Rest);
}

} // namespace quadrel
