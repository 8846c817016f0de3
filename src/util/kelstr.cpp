// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelstr.h"

namespace quadrel {

QString AsciiLower(const QString &Text) {
  QString Result = Text;
  for (QChar &C : Result) {
    if (C >= u'A' && C <= u'Z') {
      C = QChar(C.unicode() + (u'a' - u'A'));
    }
  }
  return Result;
}

QString EnsureExt(const QString &FileName, const QString &Ext) {
  if (AsciiLower(FileName).contains(AsciiLower(Ext))) {
    return FileName;
  }
  return FileName + Ext;
}

QString EscapeControls(const QString &Text) {
  QString Result;
  Result.reserve(Text.size());
  for (const QChar C : Text) {
    const char16_t Code = C.unicode();
    if (Code < 0x20 || (Code >= 0x7f && Code <= 0x9f)) {
      Result += QStringLiteral("\\x%1").arg(unsigned(Code), 2, 16, QLatin1Char('0'));
    } else {
      Result += C;
    }
  }
  return Result;
}

} // namespace quadrel
