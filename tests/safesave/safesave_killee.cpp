// SPDX-License-Identifier: GPL-3.0-or-later
// Saves over one file again and again until it is killed: the other half of the kill test. It
// dies with the test that started it, stops by itself, and keeps its trash small, so that a test
// that is itself killed never leaves it filling the disk.
#include "ChildProcess.h"
#include "kelSafeWrite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    return 2;
  }
  quadrel::test::DieWithParent(static_cast<pid_t>(QByteArray(argv[3]).toLongLong()));
  QCoreApplication App(argc, argv);
  const QString Photo = QFile::decodeName(argv[1]);
  const quadrel::TTrash Trash(QFile::decodeName(argv[2]));
  // Large enough that a kill often lands inside a write.
  const QByteArray Contents[] = {QByteArray(3 << 20, 'a'), QByteArray(2 << 20, 'b')};
  constexpr unsigned MaxSaves = 2000;
  constexpr qint64 MaxMilliseconds = 30000;
  constexpr size_t TrashKept = 4;
  std::vector<quadrel::TTrashEntry> Kept;
  QElapsedTimer Clock;
  Clock.start();
  for (unsigned N = 0; N < MaxSaves && Clock.elapsed() < MaxMilliseconds; ++N) {
    auto Report = quadrel::ReplaceFile(Photo, Contents[N % 2], &Trash);
    if (Report.Original) {
      Kept.push_back(*Report.Original);
    }
    if (Kept.size() >= TrashKept) {
      for (const auto &Entry : Kept) {
        quadrel::TTrash::Remove(Entry);
      }
      Kept.clear();
    }
  }
  return 3;
}
