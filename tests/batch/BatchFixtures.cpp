// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchFixtures.h"

#include "PortraitFixtures.h"
#include "jpegfixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace quadrel::test {
namespace {

QByteArray Enlarged(const TPortrait &Portrait) {
  const QImage Photo = ReadPhoto(Portrait.Path);
  return Jpeg(Photo.scaled(Photo.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QString Written(const QString &Folder, const QString &Name, const QByteArray &Data) {
  const QString Path = QDir(Folder).filePath(Name);
  EXPECT_TRUE(WriteFile(Path, Data)) << Name.toStdString();
  return Path;
}

QByteArray Png() {
  QImage Picture(64, 64, QImage::Format_RGB32);
  Picture.fill(Qt::darkCyan);
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  Picture.save(&Buffer, "PNG");
  return Data;
}

QByteArray TwoFaces() {
  return Jpeg(TwoPortraits());
}

} // namespace

TBatchPhotos WriteBatchPhotos(const QString &Folder) {
  QFile Small(Astronaut().Path);
  EXPECT_TRUE(Small.open(QIODevice::ReadOnly));
  QFile Cat(QStringLiteral(QUADREL_TEST_DATA "/portraits/chelsea.jpg"));
  EXPECT_TRUE(Cat.open(QIODevice::ReadOnly));
  const QByteArray Grace = Enlarged(GraceHopper());
  return {Written(Folder, QStringLiteral("astronaut-big.jpg"), Enlarged(Astronaut())),
          Written(Folder, QStringLiteral("astronaut-small.jpg"), Small.readAll()),
          Written(Folder, QStringLiteral("broken.jpg"), Grace.left(Grace.size() * 4 / 10)),
          Written(Folder, QStringLiteral("cat.jpg"), Cat.readAll()),
          Written(Folder, QStringLiteral("grace-big.jpg"), Grace),
          Written(Folder, QStringLiteral("not-a-jpeg.jpg"), Png()),
          Written(Folder, QStringLiteral("two-faces.jpg"), TwoFaces())};
}

QStringList WriteCopies(const QString &Folder, int Count) {
  const QByteArray Photo = Enlarged(Astronaut());
  QStringList Paths;
  for (int I = 1; I <= Count; ++I) {
    Paths.append(Written(Folder, QStringLiteral("photo-%1.jpg").arg(I, 2, 10, QChar(u'0')), Photo));
  }
  return Paths;
}

} // namespace quadrel::test
