// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelerror.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

TEST(StrToInt, AcceptsSignedDecimalIntegers) {
  const struct {
    QString Text;
    int Expected;
  } Cases[] = {
      {"160", 160},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"00000000000000000000042", 42},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Text.toStdString());
    EXPECT_EQ(StrToInt(Case.Text), Case.Expected);
  }
}

TEST(StrToInt, RejectsEverythingElseNamingTheText) {
  const QString Cases[] = {
      "",    " 1",  "1 ", "2147483648", "-2147483649", "99999999999999999999", "0x10",
      "1.5", "abc", "+",  "-",          "+-1",         u"\u0661\u0662"_qs,     u"\uFF11"_qs};
  for (const QString &Text : Cases) {
    SCOPED_TRACE(Text.toStdString());
    try {
      StrToInt(Text);
      ADD_FAILURE() << "no error";
    } catch (const EKelError &Error) {
      EXPECT_EQ(Error.Message(), u"'"_qs + Text + u"' 不是一个有效的整形值"_qs);
      EXPECT_STREQ(Error.what(), Error.Message().toUtf8().constData());
    }
  }
}

TEST(EKelError, FactoriesWordTheUsersMessages) {
  EXPECT_EQ(CannotCreateFile(u"/tmp/照片.jpg"_qs).Message(), u"不能创建文件 /tmp/照片.jpg"_qs);
  EXPECT_EQ(CannotOpenFile(u"/x/a.jpg"_qs).Message(), u"不能打开文件 /x/a.jpg"_qs);
  EXPECT_EQ(JpegError(53).Message(), u"JPEG error #53"_qs);
  EXPECT_EQ(NotAnInteger(u"%1"_qs).Message(), u"'%1' 不是一个有效的整形值"_qs);
  EXPECT_EQ(ListIndexOutOfBounds(-1).Message(), u"列表索引越界 (-1)"_qs);
}

} // namespace
} // namespace quadrel
