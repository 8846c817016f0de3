// SPDX-License-Identifier: GPL-3.0-or-later
// Saves over one file again and again until it is killed: the other half of the kill test.
#include "kelSafeWrite.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv) {
  QCoreApplication App(argc, argv);
  if (argc != 3) {
    return 2;
  }
  const QString Photo = QFile::decodeName(argv[1]);
  const quadrel::TTrash Trash(QFile::decodeName(argv[2]));
  // Large enough that a kill often lands inside a write.
  const QByteArray Contents[] = {QByteArray(3 << 20, 'a'), QByteArray(2 << 20, 'b')};
  for (unsigned N = 0;; ++N) {
    quadrel::ReplaceFile(Photo, Contents[N % 2], &Trash);
  }
}
