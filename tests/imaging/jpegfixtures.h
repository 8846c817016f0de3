// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace quadrel::test {

// The JPEG flavours a reader meets in the wild.
enum class TJpegKind {
  Baseline,
  Grayscale,
  Progressive,
  Arithmetic,
  RestartMarkers,
  AdobeCmyk, // inverted CMYK with Adobe's APP14 segment, as Photoshop writes it
  PlainCmyk, // CMYK without APP14, stored as ink amounts
  Ycck,
};

const char *KindName(TJpegKind Kind);

// How many samples of each component an MCU holds across and down: libjpeg's default 4:2:0.
struct TJpegSampling {
  QSize Luma{2, 2};
  QSize Chroma{1, 1};
};

// Encodes Picture straight through libjpeg, independent of the code under test; Sampling is for
// the three-component kinds.
QByteArray EncodeJpeg(const QImage &Picture, TJpegKind Kind, int Quality = 95,
                      TJpegSampling Sampling = {});

// Four flat quadrants: red, green / blue, white.
QImage Quadrants(int Width, int Height);

// What a pixel of Colour looks like after a round trip through Kind.
QColor AsStored(QColor Colour, TJpegKind Kind);

bool WriteFile(const QString &FileName, const QByteArray &Data);
// The file's bytes; empty when it cannot be read.
QByteArray ReadFile(const QString &FileName);

// Waits, ten seconds at most, until the coarse clock the kernel stamps changes with has moved
// past the file's last change, so that a change from now on gets a later change time.
bool WaitPastLastChange(const QString &FileName);
// Flips the bits of the byte at At in place, then sets the access and modification times back:
// a rewrite that only the change time tells.
bool RewriteKeepingSizeAndTimes(const QString &FileName, qsizetype At);

// Jpeg with an EXIF APP1 segment carrying Orientation right after its SOI marker.
QByteArray WithOrientation(const QByteArray &Jpeg, int Orientation);

} // namespace quadrel::test
