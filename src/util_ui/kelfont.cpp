// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelfont.h"

#include <QFontDatabase>
#include <QStringList>

namespace quadrel {

QFont SongFont(int PixelSize) {
  const QStringList Families = QFontDatabase::families();
  QString Family = QStringLiteral("SimSun");
  for (const QString &Candidate :
       {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Noto Sans CJK SC")}) {
    if (Families.contains(Candidate)) {
      Family = Candidate;
      break;
    }
  }
  QFont Font(Family);
  Font.setPixelSize(PixelSize);
  return Font;
}

} // namespace quadrel
