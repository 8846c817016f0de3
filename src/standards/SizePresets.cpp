// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizePresets.h"

#include <array>

namespace quadrel {

namespace {

constexpr TPresetColour White = {u"白", 255, 255, 255};

constexpr const char *Ga461 = "GA 461-2004, as quoted on wwpfw.com/waihuikaihu/91836.html and "
                              "szwlxq.com/blog/post/8041.html";
constexpr const char *PrintShops = "bjdnbx.com/bk/356015.html, shadafang.com/a/202308/5490564.html";
constexpr const char *TwoInch = "bjdnbx.com, shadafang.com, ypanso.net/detail_856833.html";
constexpr const char *Icao = "ICAO 9303 photo guideline; the German sample-photo template";
constexpr const char *State = "travel.state.gov/visa/guide/guide_3882.html; "
                              "france.usembassy.gov/niv/photo.html";
constexpr const char *UsBackdrop = "bg.usembassy.gov/visas/nonimmigrant-visas/photo-requirements/";
constexpr const char *Chsi = "CHSI 学历照片: size.gaitubao.com/1546.html; "
                             "cqxdjy.ccibe.edu.cn/info/1119/4151.htm";
constexpr const char *PrintOnly = "the program's own: the density that prints the pixels at the "
                                  "size in mm";
constexpr const char *NoBackdrop = "no source names one colour";
constexpr const char *NoFileRule = "no source names a file rule";

// "less than or equal to 240 kilobytes": 240,000 bytes fits either reading of the kilobyte.
constexpr qint64 UsMaxBytes = 240'000;

constexpr std::array<TSizePreset, 8> Presets = {{
    // GA 461: 358 x 441 px, 26 x 32 mm at 350 dpi, 白色背景. Its "JPEG 压缩品质因子 70, usually
    // 14-20 KB" describes the card office's own files and is not judged.
    {.Name = u"居民身份证",
     .Width = 358,
     .Height = 441,
     .WidthMm = 26,
     .HeightMm = 32,
     .Dpi = 350,
     .Rule = TPlacementRule::Ga461,
     .Background = White,
     .DpiRequired = true,
     .SizeSource = Ga461,
     .DpiSource = Ga461,
     .BackdropSource = Ga461,
     .FileSource = NoFileRule},
    // Print-shop sizes: 25 x 35 mm, 295 x 413 px at 300 dpi; no one names a backdrop.
    {.Name = u"一寸",
     .Width = 295,
     .Height = 413,
     .WidthMm = 25,
     .HeightMm = 35,
     .Dpi = 300,
     .Rule = TPlacementRule::Head,
     .SizeSource = PrintShops,
     .DpiSource = PrintShops,
     .BackdropSource = NoBackdrop,
     .FileSource = NoFileRule},
    // 二寸 has two conventions: 35 x 49 mm (小二寸, 413 x 579) and 35 x 53 mm (标准二寸, 大二寸,
    // 413 x 625), both at 300 dpi.
    {.Name = u"二寸",
     .Width = 413,
     .Height = 579,
     .WidthMm = 35,
     .HeightMm = 49,
     .Dpi = 300,
     .Rule = TPlacementRule::Head,
     .Note = u"35 × 49 毫米（小二寸）",
     .SizeSource = TwoInch,
     .DpiSource = TwoInch,
     .BackdropSource = NoBackdrop,
     .FileSource = NoFileRule},
    {.Name = u"二寸 (35 × 53)",
     .Width = 413,
     .Height = 625,
     .WidthMm = 35,
     .HeightMm = 53,
     .Dpi = 300,
     .Rule = TPlacementRule::Head,
     .Note = u"35 × 53 毫米（标准二寸、大二寸）",
     .SizeSource = TwoInch,
     .DpiSource = TwoInch,
     .BackdropSource = NoBackdrop,
     .FileSource = NoFileRule},
    // ICAO 9303: 35 x 45 mm; its "plain, light-coloured" backdrop names no one colour. The
    // 300 dpi only prints the 413 x 531 px at that size.
    {.Name = u"护照/签证 (35 × 45)",
     .Width = 413,
     .Height = 531,
     .WidthMm = 35,
     .HeightMm = 45,
     .Dpi = 300,
     .Rule = TPlacementRule::Icao,
     .SizeSource = Icao,
     .DpiSource = PrintOnly,
     .BackdropSource = NoBackdrop,
     .FileSource = NoFileRule},
    // The State Department: square, 600 x 600 up to 1200 x 1200 px, at most 240 kilobytes, a
    // plain white or off-white backdrop; the print is 2 x 2 in. Its 300 pixels per inch are
    // asked of scanned prints only, so a digital file's density is not judged.
    {.Name = u"美国签证 2 × 2 in",
     .Width = 600,
     .Height = 600,
     .WidthMm = 51,
     .HeightMm = 51,
     .Dpi = 300,
     .Rule = TPlacementRule::Us,
     .Background = White,
     .MaxKb = KbWithin(UsMaxBytes),
     .MaxWidth = 1200,
     .MaxHeight = 1200,
     .MaxBytes = UsMaxBytes,
     .FileRule = u"≤ 240 kilobytes",
     .SizeSource = State,
     .DpiSource = State,
     .BackdropSource = UsBackdrop,
     .FileSource = State},
    // CHSI's 学历照片: 宽 480 × 高 640 px at 300 dpi, a light blue RGB(100, 197, 255) backdrop,
    // "压缩品质系数不低于60" (the 20-40 KB it names after that is typical, not a bound).
    {.Name = u"学信网学历照片",
     .Width = 480,
     .Height = 640,
     .WidthMm = 40.6, // 480 px at 300 dpi
     .HeightMm = 54.2,
     .Dpi = 300,
     .Rule = TPlacementRule::Chsi,
     .Background = TPresetColour{u"蓝", 100, 197, 255},
     .DpiRequired = true,
     .FileRule = u"压缩品质系数不低于 60",
     .MinQuality = 60,
     .SizeSource = Chsi,
     .DpiSource = Chsi,
     .BackdropSource = Chsi,
     .FileSource = Chsi},
    {.Name = u"自定义",
     .Width = 160,
     .Height = 200,
     .WidthMm = 0,
     .HeightMm = 0,
     .Dpi = 0,
     .Rule = TPlacementRule::Head,
     .SizeSource = "the user's",
     .DpiSource = "the user's",
     .BackdropSource = NoBackdrop,
     .FileSource = NoFileRule},
}};

} // namespace

std::span<const TSizePreset> SizePresets() {
  return Presets;
}

std::optional<unsigned> PresetShade(const TSizePreset &Preset, QStringView Entry) {
  if (!Preset.Background || Preset.Background->Name.isEmpty() ||
      !Entry.startsWith(Preset.Background->Name)) {
    return std::nullopt;
  }
  const TPresetColour &Shade = *Preset.Background;
  return 0xff000000u | (unsigned(Shade.Red) << 16) | (unsigned(Shade.Green) << 8) |
         unsigned(Shade.Blue);
}

} // namespace quadrel
