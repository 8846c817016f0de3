// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quadrel {

// One line of a check: what was measured on the photo against what its standard asks.
struct TCheckItem {
  QString Name;     // 像素尺寸, 背景颜色, …
  QString Measured; // with its unit
  QString Required;
  bool Passed = false;
};

struct TCheckReport {
  QString FileName;
  QString Error; // the photo could not be read: no items then
  std::vector<TCheckItem> Items;

  int FailedCount() const;
  QStringList FailedNames() const;
  bool Passed() const { return Error.isEmpty() && FailedCount() == 0; }
};

// "规格检查：全部通过" or "规格检查：2 项不通过（像素尺寸、分辨率）", or why it could not run.
QString CheckSummary(const TCheckReport &Report);

} // namespace quadrel
