// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpegfixtures.h"

#include <QDir>
#include <QGuiApplication>

// Writes one small JPEG of every kind into the folder given, to start the fuzzer's corpus.
int main(int Argc, char **Argv) {
  if (Argc != 2) {
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(Argc, Argv);
  using quadrel::test::TJpegKind;
  const QDir Folder(QString::fromLocal8Bit(Argv[1]));
  const QImage Picture = quadrel::test::Quadrants(24, 17);
  for (const TJpegKind Kind :
       {TJpegKind::Baseline, TJpegKind::Grayscale, TJpegKind::Progressive, TJpegKind::Arithmetic,
        TJpegKind::RestartMarkers, TJpegKind::AdobeCmyk, TJpegKind::PlainCmyk, TJpegKind::Ycck}) {
    const QString Name =
        QString::fromLatin1(quadrel::test::KindName(Kind)) + QStringLiteral(".jpg");
    if (!quadrel::test::WriteFile(Folder.filePath(Name),
                                  quadrel::test::EncodeJpeg(Picture, Kind, 75))) {
      return 1;
    }
  }
  return 0;
}
