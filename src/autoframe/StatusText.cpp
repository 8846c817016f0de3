// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusText.h"

#include <QStringList>
#include <utility>

namespace quadrel {

QString StatusText(const TFrameResult &Result) {
  if (!Result.Error.isEmpty()) {
    return Result.Error;
  }
  // Every rule shares the one roll limit.
  const QString Tilted =
      QStringLiteral("头部倾斜超过 %1°").arg(HeadRules(TPlacementRule::Head).Roll.High, 0, 'f', 0);
  // The worst first: a line too long for the status bar loses its end.
  const std::pair<TFrameFlags, QString> Texts[] = {
      {afNoFace, QStringLiteral("未找到人脸")},
      {afStoredTurned, QStringLiteral("照片按旋转方式存储")},
      {afPhotoTooSmall, QStringLiteral("照片分辨率太低")},
      {afSeveralFaces, QStringLiteral("有多张人脸")},
      {afHeadTilted, Tilted},
      {afFrameClamped, QStringLiteral("取景框已被限制在照片内")},
      {afApproximate, QStringLiteral("位置为估计值（缺少特征点模型）")},
  };
  QStringList Parts;
  for (const auto &[Flag, Text] : Texts) {
    if ((Result.Flags & Flag) != 0) {
      Parts.append(Text);
    }
  }
  if (Parts.isEmpty()) {
    return QStringLiteral("已自动定位");
  }
  return Parts.join(u'；');
}

} // namespace quadrel
