// SPDX-License-Identifier: GPL-3.0-or-later
#include "CupsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel::test {
namespace {

// cups-pdf reads its settings from this fixed path, so Start() binds the test's file over it. A
// bind mount needs an existing target, which is one reason Start() insists that the file is there.
const QString CupsPdfSettings = QStringLiteral("/etc/cups/cups-pdf.conf");
const QString CupsPdfBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString CupsPdfDriver = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

bool Write(const QString &FileName, const QByteArray &Text) {
  QFile File(FileName);
  // WriteOnly truncates, so writing the same name again replaces the old text. A short write
  // counts as a failure, just like a file that won't open.
  return File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size();
}

// cupsd runs its filters as lp, which must reach the spool and write the temporary files.
bool Open(const QString &Folder, mode_t Mode, bool ForLp) {
  const QByteArray Path = QFile::encodeName(Folder);
  const group *Lp = getgrnam("lp");
  // The folder must exist before its mode and group can be set. chmod gives the exact mode
  // whatever the umask, and mkpath also succeeds on a folder already there. A missing lp group
  // fails only the folders that lp must share.
  return QDir().mkpath(Folder) && chmod(Path.constData(), Mode) == 0 &&
         (!ForLp || (Lp != nullptr && chown(Path.constData(), 0, Lp->gr_gid) == 0));
}

} // namespace

TCupsServer::~TCupsServer() {
  // cupsd has to be gone before the members are destroyed, since it writes its logs and spool into
  // FFolder. It gets 5 seconds to end by itself and is then killed.
  if (FDaemon.state() != QProcess::NotRunning) {
    FDaemon.terminate();
    if (!FDaemon.waitForFinished(5000)) {
      FDaemon.kill();
      FDaemon.waitForFinished(5000);
    }
  }
}

QByteArray TCupsServer::CupsPdfPpd() {
  QFile File(CupsPdfDriver);
  // A file that can't be opened gives an empty array, not an error. Start() checks beforehand that
  // the driver exists.
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QString RunTool(const QString &Program, const QStringList &Arguments, QString *Output) {
  QProcess Tool;
  DieWithParent(Tool);
  Tool.setProcessChannelMode(QProcess::MergedChannels);
  Tool.start(Program, Arguments);
  // waitForFinished also returns false when the program could not be started, so that case gives
  // the same message. Output is left untouched on this path.
  if (!Tool.waitForFinished(20000)) {
    Tool.kill();
    Tool.waitForFinished(5000);
    return Program + QStringLiteral(" did not finish");
  }
  const QString Said = QString::fromLocal8Bit(Tool.readAll());
  if (Output != nullptr) {
    *Output = Said;
  }
  // A crashed tool has no meaningful exit code, so both the way it ended and the code are checked.
  // The message carries stdout and stderr together.
  return Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0
             ? QString()
             : Program + QStringLiteral(" failed: ") + Said;
}

QString TCupsServer::Start() {
  for (const QString &Needed :
       {QStringLiteral("/usr/sbin/cupsd"), QStringLiteral("/usr/sbin/lpadmin"),
        QStringLiteral("/usr/bin/lpstat"), QStringLiteral("/usr/bin/unshare"), CupsPdfBackend,
        CupsPdfDriver, CupsPdfSettings, QStringLiteral("/usr/bin/pdftoppm"),
        QStringLiteral("/usr/bin/pdfinfo")}) {
    if (!QFileInfo::exists(Needed)) {
      return QStringLiteral("no %1 (packages cups, printer-driver-cups-pdf, poppler-utils)")
          .arg(Needed);
    }
  }
  // Root is needed for the chown of the folders to group lp and for the mount inside the new
  // namespace.
  if (geteuid() != 0) {
    return QStringLiteral("cupsd and its own mount namespace need root");
  }
  if (!FFolder.isValid()) {
    return QStringLiteral("no temporary folder");
  }
  const QString Root = FFolder.path();
  // The chain stops at the first folder that fails. Root comes first, with 0755, so that lp can
  // pass through it to the folders below. Group lp may enter the spool but not list it (0710). The
  // sticky bit on tmp, out and pdf-spool lets several users create files there without removing
  // each other's.
  const bool Made = Open(Root, 0755, false) && Open(Root + QStringLiteral("/etc"), 0755, true) &&
                    Open(Root + QStringLiteral("/spool"), 0710, true) &&
                    Open(Root + QStringLiteral("/tmp"), 01770, true) &&
                    Open(Root + QStringLiteral("/cache"), 0770, true) &&
                    Open(Root + QStringLiteral("/state"), 0755, true) &&
                    Open(Root + QStringLiteral("/log"), 0755, false) &&
                    Open(Root + QStringLiteral("/out"), 01777, false) &&
                    Open(Root + QStringLiteral("/pdf-spool"), 01777, false);
  FSocket = Root + QStringLiteral("/cups.sock");
  const QByteArray R = QFile::encodeName(Root);
  // Nothing is written unless all the folders were made. The policy names no required user and no
  // authentication, so lpadmin and print jobs get through without a password. Out and AnonDirName
  // are the same plain folder, with no part per user, so the PDFs land where TakePdf() looks,
  // whoever sent the job.
  const bool Written =
      Made &&
      Write(Root + QStringLiteral("/cups-files.conf"),
            "ServerRoot " + R + "/etc\nRequestRoot " + R + "/spool\nTempDir " + R +
                "/tmp\nCacheDir " + R + "/cache\nStateDir " + R +
                "/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nErrorLog " + R +
                "/log/error_log\nAccessLog " + R + "/log/access_log\nPageLog " + R +
                "/log/page_log\nSystemGroup root\nFileDevice No\n") &&
      Write(Root + QStringLiteral("/cupsd.conf"),
            "Listen " + QFile::encodeName(FSocket) +
                "\nLogLevel debug\nBrowsing No\nDefaultAuthType None\nMaxJobs 20\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n") &&
      Write(Root + QStringLiteral("/cups-pdf.conf"), "Out " + R + "/out\nAnonDirName " + R +
                                                         "/out\nSpool " + R + "/pdf-spool\nLog " +
                                                         R + "/log\nGrp root\n");
  if (!Written) {
    return QStringLiteral("cannot write cupsd's configuration in %1").arg(Root);
  }
  // One process throughout: unshare and sh exec into cupsd, which keeps the death signal.
  DieWithParent(FDaemon);
  FDaemon.setProcessChannelMode(QProcess::MergedChannels);
  // A file instead of a pipe: nobody has to drain it while cupsd runs, and its text can be read
  // back below if cupsd ends early.
  FDaemon.setStandardOutputFile(Root + QStringLiteral("/log/cupsd.out"));
  // sh takes the argument after the script as $0, so the folder's path reaches the script without
  // being pasted into it. The && keeps cupsd from running with the machine's own settings when the
  // bind fails, and -f keeps cupsd in the foreground, as the very process that FDaemon holds.
  FDaemon.start(QStringLiteral("/usr/bin/unshare"),
                {QStringLiteral("--mount"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$0/cups-pdf.conf\" %1 && exec /usr/sbin/cupsd -f "
                                "-c \"$0/cupsd.conf\" -s \"$0/cups-files.conf\"")
                     .arg(CupsPdfSettings),
                 Root});
  if (!FDaemon.waitForStarted(10000)) {
    return QStringLiteral("cupsd did not start: %1").arg(FDaemon.errorString());
  }
  // The CUPS client library and the lpstat runs inherit this from the process environment, so it
  // must be set before the first poll below.
  qputenv("CUPS_SERVER", QFile::encodeName(FSocket));
  const QDeadlineTimer Deadline(20000);
  while (!Deadline.hasExpired()) {
    if (FDaemon.state() == QProcess::NotRunning) {
      QFile Out(Root + QStringLiteral("/log/cupsd.out"));
      Out.open(QIODevice::ReadOnly);
      return QStringLiteral("cupsd ended at once (no mount namespace here?): ") +
             QString::fromLocal8Bit(Out.readAll()) + LogTail();
    }
    QString Said;
    // The socket is looked for first, which spares an lpstat run while cupsd is still starting.
    // lpstat -r may report that the scheduler is "not running" in its text, so the output is
    // checked as well as the result.
    if (QFileInfo::exists(FSocket) &&
        RunTool(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-r")}, &Said).isEmpty() &&
        !Said.contains(QStringLiteral("not"))) {
      return {};
    }
    QThread::msleep(100);
  }
  return QStringLiteral("cupsd did not answer on %1").arg(FSocket);
}

QString TCupsServer::AddQueue(const QString &Name, const QByteArray &Ppd) {
  const QString Driver = FFolder.filePath(Name + QStringLiteral(".ppd"));
  if (!Write(Driver, Ppd)) {
    return QStringLiteral("cannot write %1").arg(Driver);
  }
  // The order of the options matters: -E after -p enables the queue and lets it accept jobs,
  // whereas before it -E would ask for encryption.
  return RunTool(QStringLiteral("/usr/sbin/lpadmin"),
                 {QStringLiteral("-h"), FSocket, QStringLiteral("-p"), Name, QStringLiteral("-E"),
                  QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                  Driver});
}

QString TCupsServer::TakePdf(int TimeoutMs, QString &Error) {
  const QDeadlineTimer Deadline(TimeoutMs);
  QString Jobs;
  while (!Deadline.hasExpired()) {
    // lpstat -o lists the jobs not yet done; a stopped job stays there.
    Error = RunTool(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-o")}, &Jobs);
    // An empty list counts only when lpstat itself succeeded; a failed call may leave Jobs empty
    // or as the previous poll filled it.
    if (Error.isEmpty() && Jobs.trimmed().isEmpty()) {
      break;
    }
    QThread::msleep(100);
  }
  const QDir Out(FFolder.filePath(QStringLiteral("out")));
  const QStringList Pdfs = Out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
  // With no job sent, the loop ends at its first good poll and the count of 0 PDFs gives the
  // error. Two PDFs are refused too, since neither could be matched to a job.
  if (!Jobs.trimmed().isEmpty() || Pdfs.size() != 1) {
    Error = QStringLiteral("jobs left: %1; PDFs written: %2\n%3")
                .arg(Jobs.trimmed(), Pdfs.join(u' '), LogTail());
    return {};
  }
  // The counter is shared by all servers in the process, giving job-1.pdf, job-2.pdf and so on.
  // Moving the file empties the out folder again, which the next call's test for exactly one PDF
  // relies on.
  static int Taken = 0;
  const QString Pdf = FFolder.filePath(QStringLiteral("job-%1.pdf").arg(++Taken));
  if (!QFile::rename(Out.filePath(Pdfs.front()), Pdf)) {
    Error = QStringLiteral("cannot move %1").arg(Pdfs.front());
    return {};
  }
  // Error may still hold an lpstat failure from the last poll.
  Error.clear();
  return Pdf;
}

QString TCupsServer::LogTail() const {
  QFile Log(FFolder.filePath(QStringLiteral("log/error_log")));
  if (!Log.open(QIODevice::ReadOnly)) {
    return QStringLiteral("(no log)");
  }
  QStringList Lines;
  for (const QByteArray &Line : Log.readAll().split('\n')) {
    // The debug lines of the jobs, less the scheduler's chatter.
    if (Line.contains("[Job ") && !Line.contains("envp[") && !Line.contains("cupsdWriteClient")) {
      Lines.append(QString::fromLocal8Bit(Line));
    }
  }
  // Keeps the last 30 lines: of 45 it starts at 15, and of 12 at 0, because the difference of -18
  // is raised to 0.
  return Lines.mid(std::max<qsizetype>(0, Lines.size() - 30)).join(u'\n');
}

} // namespace quadrel::test
