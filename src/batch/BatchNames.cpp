// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchNames.h"

#include <QRegularExpression>
#include <algorithm>

namespace quadrel {
namespace {

const QRegularExpression &Placeholder() {
  static const QRegularExpression Pattern(QStringLiteral("\\{([^{}]*)\\}"));
  return Pattern;
}

} // namespace

QString NamePatternProblem(const QString &Pattern) {
  bool Distinct = false;
  for (const QRegularExpressionMatch &Match : Placeholder().globalMatch(Pattern)) {
    const QString Key = Match.captured(1);
    if (Key != u"name" && Key != u"n") {
      return QStringLiteral("文件名格式里的 {%1} 不认识：只能用 {name}（原文件名）和 {n}（序号）")
          .arg(Key);
    }
    Distinct = true;
  }
  if (!Distinct) {
    return QStringLiteral("文件名格式必须含有 {name}（原文件名）或 {n}（序号），否则照片会同名");
  }
  if (Pattern.contains(u'/') || Pattern.contains(QChar(0))) {
    return QStringLiteral("文件名格式里不能有 /");
  }
  return {};
}

QString OutputName(const QString &Pattern, const QString &PhotoName, int Number, int Count) {
  const qsizetype Dot = PhotoName.lastIndexOf(u'.');
  const QString Stem = Dot < 0 ? PhotoName : PhotoName.left(Dot);
  const QString Extension = Dot < 0 ? QString() : PhotoName.mid(Dot);
  const int Digits = static_cast<int>(QString::number(std::max(Count, 1)).size());
  QString Name;
  qsizetype From = 0;
  for (const QRegularExpressionMatch &Match : Placeholder().globalMatch(Pattern)) {
    Name += Pattern.mid(From, Match.capturedStart() - From);
    const QString Key = Match.captured(1);
    if (Key == u"name") {
      Name += Stem;
    } else if (Key == u"n") {
      Name += QStringLiteral("%1").arg(Number, Digits, 10, QChar(u'0'));
    } else {
      Name += Match.captured(0);
    }
    From = Match.capturedEnd();
  }
  return Name + Pattern.mid(From) + Extension;
}

} // namespace quadrel
