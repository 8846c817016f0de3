// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchConsole.h"

#include "BatchCheck.h"
#include "BatchRun.h"
#include "BatchSignals.h"
#include "kelerror.h"
#include "kelstr.h"

#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace quadrel {
namespace {

void Print(std::FILE *Stream, const QString &Text) {
  std::fputs(Text.toLocal8Bit().constData(), Stream);
  std::fflush(Stream);
}

// Each line escaped, so that a newline in a file name is shown too, not obeyed.
void PrintLines(std::FILE *Stream, QStringList Lines) {
  for (QString &Text : Lines) {
    Text = EscapeControls(Text);
  }
  Print(Stream, Lines.join(u'\n') + u'\n');
}

int RunBatch(const TBatchSettings &Settings) {
  const bool Terminal = isatty(STDERR_FILENO) == 1;
  TBatchRun Run(Settings);
  bool Shown = false;
  TBatchReport Report;
  // Held until the summary is out: a Ctrl+C after the last photo must not end the process first.
  TSignalCancel Cancel([&Run] {
    Run.Cancel();
    Print(stderr, QStringLiteral("\n正在取消：写了一半的照片写完就停下……\n"));
  });
  try {
    Report = Run.Run([Terminal, &Shown](const TBatchProgress &Progress) {
      if (Terminal) {
        // Back to the line's start and clear its rest: the line is rewritten in place.
        Print(stderr, u'\r' + EscapeControls(ProgressLine(Progress)) + QStringLiteral("\x1b[K"));
        Shown = true;
      }
    });
  } catch (const EKelError &Error) {
    Print(stderr, QStringLiteral("Quadrel：%1\n").arg(EscapeControls(Error.Message())));
    return ExitBadArguments;
  }
  if (Shown) {
    Print(stderr, QStringLiteral("\n"));
  }
  PrintLines(stdout, SummaryLines(Report));
  // A flagged photo written all the same is still no success.
  const bool Clean =
      Report.AllWritten() && Report.CheckFailedCount() == 0 && Report.FlaggedPhotos().isEmpty();
  return Clean ? ExitAllWritten : ExitNotAllWritten;
}

int RunCheck(const TCommandLine &Line) {
  TFolderCheck Check;
  try {
    Check = CheckFolder(Line.CheckFolder, BatchCheckRules(Line.Batch), Line.Batch.Jobs, {},
                        !Line.StandardGiven);
  } catch (const EKelError &Error) {
    Print(stderr, QStringLiteral("Quadrel：%1\n").arg(EscapeControls(Error.Message())));
    return ExitBadArguments;
  }
  PrintLines(stdout, CheckSummaryLines(Check));
  // A report that could not be written is no success either.
  if (!Check.CsvError.isEmpty()) {
    return ExitBadArguments;
  }
  return Check.FailedCount() == 0 ? ExitAllWritten : ExitNotAllWritten;
}

} // namespace

QString ProgressLine(const TBatchProgress &Progress) {
  QString Line = QStringLiteral("%1/%2").arg(Progress.Done).arg(Progress.Total);
  if (Progress.Done > 0) {
    Line += QStringLiteral("  %1 张/秒").arg(PhotosPerSecond(Progress), 0, 'f', 1);
  }
  if (const std::optional<double> Left = SecondsLeft(Progress)) {
    Line += QStringLiteral("  还要 %1").arg(DurationText(*Left));
  }
  if (!Progress.Current.isEmpty()) {
    Line += QStringLiteral("  ") + QFileInfo(Progress.Current).fileName();
  }
  return Line;
}

int RunCommandLine(const TCommandLine &Line) {
  switch (Line.Mode) {
  case TLaunchMode::Help:
    Print(stdout, UsageText());
    return ExitAllWritten;
  case TLaunchMode::Version:
    Print(stdout, VersionText() + u'\n');
    return ExitAllWritten;
  case TLaunchMode::Batch:
    return RunBatch(Line.Batch);
  case TLaunchMode::Check:
    return RunCheck(Line);
  case TLaunchMode::Error:
  case TLaunchMode::Window:
    break;
  }
  // One line, so that the help does not scroll what went wrong away.
  Print(stderr, QStringLiteral("Quadrel：%1\n用 Quadrel --help 查看全部选项\n")
                    .arg(EscapeControls(Line.Error)));
  return ExitBadArguments;
}

} // namespace quadrel
