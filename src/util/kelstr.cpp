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

namespace {

bool IsDigit(QChar C) {
  return C >= u'0' && C <= u'9';
}

} // namespace

bool NaturalLess(const QString &A, const QString &B) {
  qsizetype I = 0;
  qsizetype J = 0;
  while (I < A.size() && J < B.size()) {
    if (!IsDigit(A[I]) || !IsDigit(B[J])) {
      if (A[I] != B[J]) {
        return A[I] < B[J];
      }
      ++I;
      ++J;
      continue;
    }
    const qsizetype StartA = I;
    const qsizetype StartB = J;
    while (I < A.size() && IsDigit(A[I])) {
      ++I;
    }
    while (J < B.size() && IsDigit(B[J])) {
      ++J;
    }
    // Leading zeros aside, the longer run is the larger number.
    QStringView RunA = QStringView(A).mid(StartA, I - StartA);
    QStringView RunB = QStringView(B).mid(StartB, J - StartB);
    while (RunA.size() > 1 && RunA.front() == u'0') {
      RunA = RunA.mid(1);
    }
    while (RunB.size() > 1 && RunB.front() == u'0') {
      RunB = RunB.mid(1);
    }
    if (RunA.size() != RunB.size()) {
      return RunA.size() < RunB.size();
    }
    if (const int Order = RunA.compare(RunB); Order != 0) {
      return Order < 0;
    }
  }
  if ((A.size() - I) != (B.size() - J)) {
    return A.size() - I < B.size() - J;
  }
  // Equal but for leading zeros: keep an order all the same, so that a sort is repeatable.
  return A < B;
}

} // namespace quadrel
