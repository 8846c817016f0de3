// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckReport.h"

#include <algorithm>

namespace quadrel {

int TCheckReport::FailedCount() const {
  return static_cast<int>(std::count_if(Items.begin(), Items.end(),
                                        [](const TCheckItem &Item) { return !Item.Passed; }));
}

QStringList TCheckReport::FailedNames() const {
  QStringList Names;
  for (const TCheckItem &Item : Items) {
    if (!Item.Passed) {
      Names.append(Item.Name);
    }
  }
  return Names;
}

QString CheckSummary(const TCheckReport &Report) {
  if (!Report.Error.isEmpty()) {
    return QStringLiteral("规格检查没有完成：%1").arg(Report.Error);
  }
  const int Failed = Report.FailedCount();
  if (Failed == 0) {
    return QStringLiteral("规格检查：全部通过");
  }
  return QStringLiteral("规格检查：%1 项不通过（%2）")
      .arg(Failed)
      .arg(Report.FailedNames().join(QStringLiteral("、")));
}

} // namespace quadrel
