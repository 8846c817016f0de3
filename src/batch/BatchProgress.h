// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

namespace quadrel {

// Where a run stands, as the dialog and the terminal show it.
struct TBatchProgress {
  int Done = 0; // photos finished, whatever their outcome
  int Total = 0;
  QString Current; // the photo a worker took up last
  double ElapsedSeconds = 0;
};

// At the pace so far; nothing before the first photo is done.
std::optional<double> SecondsLeft(const TBatchProgress &Progress);
double PhotosPerSecond(const TBatchProgress &Progress);

// "1 分 05 秒", "8 秒", "不到 1 秒".
QString DurationText(double Seconds);

} // namespace quadrel
