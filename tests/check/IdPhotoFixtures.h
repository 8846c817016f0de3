// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finished ID photos of the hand-measured portraits, made as the program makes them: placed by
// the automatic framing on an enlarged copy, cut by the crop engine, saved with the preset's
// density; and copies of them spoilt in one way each.

#include "AutoFrame.h"
#include "PortraitFixtures.h"
#include "SizePresets.h"

#include <QImage>
#include <QString>
#include <memory>

namespace quadrel::test {

// The preset called Name.
const TSizePreset &Preset(QStringView Name);

class TIdPhotoMaker {
public:
  TIdPhotoMaker(QString Folder, std::shared_ptr<TFaceModels> Models);

  // Portrait given headroom, enlarged Factor times and placed for Preset; the crop as Save would
  // cut it.
  QImage Crop(const TPortrait &Portrait, int Factor, const TSizePreset &Preset);
  // The same photo placed at ZoomShare of the zoom, the hair kept as far from the top edge.
  QImage SmallerHead(const TPortrait &Portrait, int Factor, const TSizePreset &Preset,
                     double ZoomShare);
  // The same crop of the photo turned by Degrees about the eyes.
  QImage Rolled(const TPortrait &Portrait, int Factor, const TSizePreset &Preset, double Degrees);

  // Written as a save writes it, at quality 90 with Dpi in JFIF.
  QString Save(const QString &Name, const QImage &Picture, int Dpi);

private:
  QString Enlarged(const TPortrait &Portrait, int Factor);
  QImage Cut(const QString &Photo, int Zoom, QPoint Frame, const TSizePreset &Preset);

  QString FFolder;
  TAutoFramer FFramer;
};

// Photo with an eighth more backdrop above, a backdrop row repeated, so that the hair's top shows
// against a plain band as a studio's photos have it.
QImage WithHeadroom(const QImage &Photo);
// Every channel times Factor, clipped.
QImage Lit(const QImage &Picture, double Factor);
// A Gaussian blur of Sigma pixels.
QImage Blurred(const QImage &Picture, double Sigma);
// Two copies side by side.
QImage Twice(const QImage &Picture);
// The backdrop, as far as it reaches from the top row within a colour distance, painted
// Colour.
QImage Repainted(const QImage &Picture, QRgb Colour);

} // namespace quadrel::test
