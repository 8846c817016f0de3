// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Folders of photos for batch runs, made from the hand-measured portraits.

#include <QString>
#include <QStringList>

namespace quadrel::test {

// One of each kind a batch meets, named so that the list takes them in this order.
struct TBatchPhotos {
  QString AstronautBig;   // three times the sample: every preset's head fits
  QString AstronautSmall; // the sample itself: too small for 居民身份证
  QString Broken;         // its data cut off after 40 %
  QString Cat;            // no face
  QString GraceBig;       // three times the portrait
  QString NotJpeg;        // a PNG named .jpg
  QString TwoFaces;       // the astronaut beside Grace Hopper
};

TBatchPhotos WriteBatchPhotos(const QString &Folder);

// Count copies of the big astronaut, photo-01.jpg and on: a run long enough to stop midway.
QStringList WriteCopies(const QString &Folder, int Count);

} // namespace quadrel::test
