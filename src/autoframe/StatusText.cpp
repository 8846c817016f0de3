// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusText.h"

#include <QStringList>
#include <utility>

namespace quadrel {

QString StatusText(const TFrameResult &Result) {
  if (!Result.Error.isEmpty()) {
    return Result.Error;
  }
  // The worst first: a line too long for the status bar loses its end.
  static constexpr std::pair<TFrameFlags, const char16_t *> Texts[] = {
      {afNoFace, u"未找到人脸"},
      {afStoredTurned, u"照片按旋转方式存储"},
      {afPhotoTooSmall, u"照片分辨率太低"},
      {afSeveralFaces, u"有多张人脸"},
      {afHeadTilted, u"头部倾斜超过 8°"},
      {afFrameClamped, u"取景框已被限制在照片内"},
      {afApproximate, u"位置为估计值（缺少特征点模型）"},
  };
  QStringList Parts;
  for (const auto &[Flag, Text] : Texts) {
    if ((Result.Flags & Flag) != 0) {
      Parts.append(QString::fromUtf16(Text));
    }
  }
  if (Parts.isEmpty()) {
    return QStringLiteral("已自动定位");
  }
  return Parts.join(u'；');
}

} // namespace quadrel
