#include "SizePresets.h"

#include <array>

namespace quadrel {

namespace {

constexpr std::array<TSizePreset, 6> Presets = {{
    {u"居民身份证", 358, 441, 26, 32, 350, TPlacementRule::Ga461},
    {u"一寸", 295, 413, 25, 35, 300, TPlacementRule::Head},
    {u"二寸", 413, 579, 35, 49, 300, TPlacementRule::Head},
    {u"护照/签证 (35 × 45)", 413, 531, 35, 45, 300, TPlacementRule::Icao},
    {u"美国签证 2 × 2 in", 600, 600, 51, 51, 300, TPlacementRule::Us},
    {u"自定义", 160, 200, 0, 0, 0, TPlacementRule::Head},
}};

} // namespace

std::span<const TSizePreset> SizePresets() {
  return Presets;
}

} // namespace quadrel
