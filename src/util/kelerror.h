// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace quadrel {

// The one exception type of the program: what() is the user-facing message in UTF-8.
class EKelError : public std::exception {
public:
  explicit EKelError(const QString &Message);

  const char *what() const noexcept override { return FMessage.constData(); }
  QString Message() const { return QString::fromUtf8(FMessage); }

private:
  QByteArray FMessage;
};

// The texts the user can meet, built in one place so every caller words them alike.
EKelError CannotCreateFile(const QString &FileName);
EKelError CannotOpenFile(const QString &FileName);
EKelError JpegError(int Code);
EKelError NotAnInteger(const QString &Text);
EKelError ListIndexOutOfBounds(int Index);

// Inside a catch block: the message of the exception being handled, for a worker to report what
// escaped its job instead of ending the program.
QString CurrentErrorMessage();

// Decimal integer with an optional sign, as a text field holds it.
int StrToInt(const QString &Text);

} // namespace quadrel
