// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the matte is asked for a view of a photo that automatic framing has placed, and the
// words the program says about it.

#include "AutoFrame.h"
#include "Matte.h"

#include <QSize>
#include <QString>
#include <optional>

namespace quadrel {

// The backdrop colour chosen; none keeps every photo as it is.
using TBackground = std::optional<QRgb>;

inline constexpr QRgb WhiteBackground = 0xffffffff;
inline constexpr QRgb BlueBackground = 0xff438edb;
inline constexpr QRgb RedBackground = 0xffff0000;

// The choices a 底色 list offers before "自定义…", the first keeping the photo as it is.
struct TBackgroundEntry {
  const char *Name; // UTF-8
  TBackground Colour;
};
inline constexpr TBackgroundEntry BackgroundEntries[] = {
    {"保持原样", std::nullopt},
    {"白色", WhiteBackground},
    {"蓝色", BlueBackground},
    {"红色", RedBackground},
};
inline constexpr const char *CustomBackgroundEntry = "自定义…";

// "keep", "white", "blue", "red" or "#RRGGBB" into Background; false for anything else.
bool ParseBackground(const QString &Text, TBackground &Background);
// "#438EDB".
QString ColourName(QRgb Colour);
// What happened to the backdrop, as the status line and the report say it.
QString MatteOutcomeText(TMatteOutcome Outcome, QRgb Colour);

// The request for a View-sized view of a Photo-sized photo placed by Placed for a Frame-sized
// crop: its crop area and face in the view's pixels. Without a face it holds no face points.
TMatteRequest RequestForView(const TFrameResult &Placed, QSize Photo, QSize View, QSize Frame,
                             QRgb Colour);

} // namespace quadrel
