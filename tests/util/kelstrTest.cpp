// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelstr.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

TEST(EnsureExt, AppendsOnlyWhenTheNameLacksTheExtension) {
  const struct {
    QString FileName;
    QString Ext;
    QString Expected;
  } Cases[] = {
      {"photo1", ".jpg", "photo1.jpg"},
      {"photo1.jpg", ".jpg", "photo1.jpg"},
      {"photo1.JPG", ".jpg", "photo1.JPG"},
      {"photo1.jpg", ".JPG", "photo1.jpg"},
      {"photo1.jpeg", ".jpg", "photo1.jpeg.jpg"},
      {"a.jpg.bak", ".jpg", "a.jpg.bak"},
      {"/tmp/照片", ".jpg", "/tmp/照片.jpg"},
      {"", ".jpg", ".jpg"},
      // Only A-Z fold: a fullwidth "ＪＰＧ" or the Kelvin sign (whose Unicode lower case is "k")
      // must not match.
      {"photo1.ＪＰＧ", ".jpg", "photo1.ＪＰＧ.jpg"},
      {u"a.\u212A"_qs, ".k", u"a.\u212A.k"_qs},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE((Case.FileName + u' ' + Case.Ext).toStdString());
    EXPECT_EQ(EnsureExt(Case.FileName, Case.Ext), Case.Expected);
  }
}

TEST(EscapeControls, ATerminalIsShownControlCharactersNotGivenThem) {
  const struct {
    QString Text;
    QString Shown;
  } Cases[] = {
      {u"照片 1.jpg"_qs, u"照片 1.jpg"_qs},
      {u"\u001b]0;pwned\u0007.jpg"_qs, u"\\x1b]0;pwned\\x07.jpg"_qs}, // sets the title
      {u"\u001b[2J.jpg"_qs, u"\\x1b[2J.jpg"_qs},                      // clears the screen
      {u"a\nb\rc\td"_qs, u"a\\x0ab\\x0dc\\x09d"_qs},
      {u"del\u007f c1\u009b"_qs, u"del\\x7f c1\\x9b"_qs},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(EscapeControls(Case.Text), Case.Shown) << Case.Shown.toStdString();
  }
}

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower(u"AZaz09[@`{ÄÉ\u212A"_qs), u"azaz09[@`{ÄÉ\u212A"_qs);
}

TEST(NaturalLess, CountsNumbersAndComparesTheRestAsText) {
  const QStringList Sorted = {"1.jpg",   "2.jpg",  "007.jpg", "10.jpg", "10a.jpg",   "10b.jpg",
                              "100.jpg", "a2.jpg", "a10.jpg", "b.jpg",  "照片2.jpg", "照片10.jpg"};
  QStringList Shuffled = Sorted;
  std::reverse(Shuffled.begin(), Shuffled.end());
  std::sort(Shuffled.begin(), Shuffled.end(), NaturalLess);
  EXPECT_EQ(Shuffled, Sorted);
  // A strict order, also where names differ only by leading zeros.
  EXPECT_NE(NaturalLess("07.jpg", "7.jpg"), NaturalLess("7.jpg", "07.jpg"));
  EXPECT_FALSE(NaturalLess("7.jpg", "7.jpg"));
  // Numbers longer than any integer type still count.
  EXPECT_TRUE(NaturalLess("99999999999999999999999.jpg", "100000000000000000000000.jpg"));
}

} // namespace
} // namespace quadrel
