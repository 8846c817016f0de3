// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusText.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

TEST(StatusTextTest, OneLineForWhatHappened) {
  struct TCase {
    bool Placed;
    TFrameFlags Flags;
    const char16_t *Error;
    const char16_t *Expected;
  };
  const TCase Cases[] = {
      {true, 0, u"", u"已自动定位"},
      {false, afNoFace, u"", u"未找到人脸"},
      {false, afNoFace | afStoredTurned, u"", u"未找到人脸；照片按旋转方式存储"},
      {true, afSeveralFaces | afHeadTilted, u"", u"有多张人脸；头部倾斜超过 8°"},
      {true, afPhotoTooSmall | afFrameClamped | afApproximate, u"",
       u"照片分辨率太低；取景框已被限制在照片内；位置为估计值（缺少特征点模型）"},
      {false, 0, u"JPEG error #42", u"JPEG error #42"},
  };
  for (const TCase &Case : Cases) {
    TFrameResult Result;
    Result.Placed = Case.Placed;
    Result.Flags = Case.Flags;
    Result.Error = QString::fromUtf16(Case.Error);
    EXPECT_EQ(StatusText(Result), QString::fromUtf16(Case.Expected)) << Case.Flags;
  }
}

} // namespace
} // namespace quadrel
