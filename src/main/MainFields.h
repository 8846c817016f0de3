// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings the main window's fields hold, read and parsed in this one place, so that every
// command takes a field alike: an integer field holds digits after an optional sign and nothing
// else, and a text that is not one is refused with the error that names it.

#include "SizeLimit.h"
#include "SizePresets.h"

#include <QRgb>
#include <QSize>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace quadrel {

// Larger pictures than this are refused before anything is allocated.
inline constexpr int MaxSide = 16384;

class TMainFields {
public:
  struct TControls {
    const QLineEdit *Folder = nullptr;     // Edit1
    const QLineEdit *Width = nullptr;      // Edit2
    const QLineEdit *Height = nullptr;     // Edit3
    const QLineEdit *Quality = nullptr;    // Edit4
    const QLineEdit *MinKb = nullptr;      // Edit5
    const QLineEdit *MaxKb = nullptr;      // Edit6
    const QComboBox *Preset = nullptr;     // ComboBox1
    const QComboBox *Background = nullptr; // ComboBox2
    const QCheckBox *Automatic = nullptr;  // CheckBox1
    const QCheckBox *AsShown = nullptr;    // CheckBox2
    const QSlider *Zoom = nullptr;         // TrackBar1
  };

  explicit TMainFields(const TControls &Controls) : F(Controls) {}

  // The photo folder, as the folder box shows it.
  QString Folder() const;

  // The width and height as typed; throw when the text is not an integer.
  int Width() const;
  int Height() const;
  // Both as typed, or none when either is not an integer.
  std::optional<QSize> TypedSize() const;
  // The size of a picture to make: Width() and Height(), each also refused outside 1..MaxSide.
  int OutputWidth() const;
  int OutputHeight() const;
  // JPEG quality as typed; throws when it is not an integer.
  int Quality() const;
  // 大小 … KB: an empty field leaves its side open; throws for a bound that cannot be met.
  TSizeLimit Limit() const;
  int PresetIndex() const;
  const TSizePreset &Preset() const;
  // 自定义, the last row, names no standard.
  bool IsCustomPreset() const;
  // The 底色 chosen; none keeps the photo as it is.
  std::optional<QRgb> Background() const;
  bool Automatic() const; // 自动
  bool AsShown() const;   // 按拍摄方向显示
  int Zoom() const;       // % of the photo's size

private:
  TControls F;
};

// The output width or height in Text; throws when it is not an integer in 1..MaxSide.
int OutputSide(const QString &Text);
// The file-size window of the two fields' texts.
TSizeLimit LimitOf(const QString &MinKb, const QString &MaxKb);

} // namespace quadrel
