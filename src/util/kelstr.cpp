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

} // namespace quadrel
