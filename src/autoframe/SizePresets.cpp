// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizePresets.h"

#include <array>

namespace quadrel {

namespace {

constexpr TPresetColour White = {u"白", 255, 255, 255};

constexpr std::array<TSizePreset, 7> Presets = {{
    // GA 461-2004: 358 x 441 px, 26 x 32 mm at 350 dpi, a pure white backdrop.
    {.Name = u"居民身份证",
     .Width = 358,
     .Height = 441,
     .WidthMm = 26,
     .HeightMm = 32,
     .Dpi = 350,
     .Rule = TPlacementRule::Ga461,
     .Background = White},
    // Print-shop sizes: 25 x 35 mm and 35 x 49 mm at 300 dpi; no office names a backdrop.
    {u"一寸", 295, 413, 25, 35, 300, TPlacementRule::Head},
    {u"二寸", 413, 579, 35, 49, 300, TPlacementRule::Head},
    // ICAO 9303 part 3: 35 x 45 mm; its "plain, light-coloured" backdrop names no one colour.
    {u"护照/签证 (35 × 45)", 413, 531, 35, 45, 300, TPlacementRule::Icao},
    // travel.state.gov, "Digital Image Requirements": square, 600 x 600 up to 1200 x 1200 px,
    // at most 240 kilobytes, a plain white or off-white backdrop; the print is 2 x 2 in.
    {.Name = u"美国签证 2 × 2 in",
     .Width = 600,
     .Height = 600,
     .WidthMm = 51,
     .HeightMm = 51,
     .Dpi = 300, // the same page: a print is scanned at 300 pixels per inch at least
     .Rule = TPlacementRule::Us,
     .Background = White,
     .MaxKb = 240,
     .MaxWidth = 1200,
     .MaxHeight = 1200},
    // CHSI (学信网) 学历照片: 480 x 640 px, a blue backdrop, a file of 100 to 500 KB. The
    // graduation-photo rules it follows give the light blue as RGB(100, 197, 255) and 300 dpi.
    {.Name = u"学信网学历照片",
     .Width = 480,
     .Height = 640,
     .WidthMm = 40.6, // 480 px at 300 dpi
     .HeightMm = 54.2,
     .Dpi = 300,
     .Rule = TPlacementRule::Head,
     .Background = TPresetColour{u"蓝", 100, 197, 255},
     .MinKb = 100,
     .MaxKb = 500},
    {u"自定义", 160, 200, 0, 0, 0, TPlacementRule::Head},
}};

} // namespace

std::span<const TSizePreset> SizePresets() {
  return Presets;
}

} // namespace quadrel
