// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A booth photo's ID photo written at once into 证件照/ beside the photos: placed as 自动定位
// places it, on the 底色 colour when one is chosen, cut and encoded as a save writes it.

#include "AutoFrame.h"
#include "BoothGuidance.h"

#include <QRgb>
#include <QString>
#include <optional>

namespace quadrel {

// What the main window would make of a photo now.
struct TIdPhotoOrder {
  bool PresetChosen = false; // a size from the list, not the user's own
  TBoothTarget Target;
  int Dpi = 0;
  int Quality = 90;
  std::optional<QRgb> Background;
};

inline const QString IdPhotoFolderName = QStringLiteral("证件照");

// 证件照/ in PhotoFolder, under the photo's own name.
QString IdPhotoFileName(const QString &Photo);

// Writes Photo's ID photo and answers its file name. Throws EKelError, writing nothing, when no
// face is found or the photo cannot be read, cut or written.
QString WriteIdPhoto(const QString &Photo, const TIdPhotoOrder &Order, TAutoFramer &Framer);

} // namespace quadrel
