// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelerror.h"

#include <new>

namespace quadrel {

EKelError::EKelError(const QString &Message) : FMessage(Message.toUtf8()) {}

EKelError CannotCreateFile(const QString &FileName) {
  return EKelError(QStringLiteral("不能创建文件 %1").arg(FileName));
}

EKelError CannotOpenFile(const QString &FileName) {
  return EKelError(QStringLiteral("不能打开文件 %1").arg(FileName));
}

EKelError JpegError(int Code) {
  return EKelError(QStringLiteral("JPEG error #%1").arg(Code));
}

EKelError NotAnInteger(const QString &Text) {
  return EKelError(QStringLiteral("'%1' 不是一个有效的整形值").arg(Text));
}

EKelError ListIndexOutOfBounds(int Index) {
  return EKelError(QStringLiteral("列表索引越界 (%1)").arg(Index));
}

QString CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    return QStringLiteral("内存不足");
  } catch (const std::exception &Error) {
    return QString::fromUtf8(Error.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

int StrToInt(const QString &Text) {
  // Strict on purpose: QString::toInt would also take surrounding blanks.
  qsizetype I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-')) {
    Negative = Text[I] == u'-';
    ++I;
  }
  if (I == Text.size()) {
    throw NotAnInteger(Text);
  }
  long long Value = 0;
  for (; I < Text.size(); ++I) {
    const char16_t C = Text[I].unicode();
    if (C < u'0' || C > u'9') {
      throw NotAnInteger(Text);
    }
    Value = Value * 10 + (C - u'0');
    if (Value > 2147483648LL) {
      throw NotAnInteger(Text);
    }
  }
  if (Negative) {
    Value = -Value;
  }
  if (Value > 2147483647LL) {
    throw NotAnInteger(Text);
  }
  return static_cast<int>(Value);
}

} // namespace quadrel
