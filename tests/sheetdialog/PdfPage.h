// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Just enough of a one-page PDF, as QPrinter writes it, to tell the page's size and where its
// images lie: the page's MediaBox, and each image drawn in its content stream with the
// transformation in force there.

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

namespace quadrel {

struct TPdfImage {
  QSize Pixels;
  QRectF Placed; // in points, from the page's top left corner
};

struct TPdfPage {
  QRectF MediaBox; // in points
  std::vector<TPdfImage> Images;
  QString Error; // empty when the page was read
};

TPdfPage ReadPdfPage(const QByteArray &Pdf);

} // namespace quadrel
