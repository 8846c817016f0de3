// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A CUPS scheduler of the test's own, for printing through real queues: cupsd with its
// configuration, spool, logs and the PDFs of its cups-pdf queues in a folder that goes with the
// test, listening on a socket there only. cups-pdf reads its settings from /etc/cups alone, so
// cupsd runs in a mount namespace of its own where the test's settings are bound over that file;
// the machine's CUPS, if any, is neither used nor changed. cupsd dies with the test process.

#include "ChildProcess.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quadrel::test {

// Runs a tool to its end, bounded; returns why it failed, or an empty string. Output gets what
// it printed.
QString RunTool(const QString &Program, const QStringList &Arguments, QString *Output = nullptr);

class TCupsServer {
public:
  TCupsServer() = default;
  ~TCupsServer();
  TCupsServer(const TCupsServer &) = delete;
  TCupsServer &operator=(const TCupsServer &) = delete;

  // Starts cupsd and points this process's CUPS clients at it. Returns why it cannot run here
  // (nothing installed, not root, no namespaces), or an empty string once it answers.
  QString Start();
  // A cups-pdf queue with the driver Ppd. Returns lpadmin's complaint, or an empty string.
  QString AddQueue(const QString &Name, const QByteArray &Ppd);
  // The PPD that cups-pdf ships.
  static QByteArray CupsPdfPpd();

  // Waits at most TimeoutMs for the jobs to end, then takes the one PDF the queues wrote out of
  // their folder. Empty, with Error set, when there is none.
  QString TakePdf(int TimeoutMs, QString &Error);
  // The end of cupsd's log, for a failure's message.
  QString LogTail() const;

private:
  TSweptFolder FFolder;
  QProcess FDaemon;
  QString FSocket;
};

} // namespace quadrel::test
