// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainFields.h"

#include "kelerror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// Checks how TMainFields turns the text typed into the main window's fields into sizes and file
// size limits, and with which message it refuses bad input. The fixture owns real widgets; a test
// sets their text and calls the reader on them. Refusal returns the message of an EKelError, or an
// empty string if nothing was thrown, so one table column covers both outcomes.
QString Refusal(const std::function<void()> &Read) {
  try {
    Read();
  } catch (const EKelError &Error) {
    return Error.Message();
  }
  return {};
}

class Fields : public ::testing::Test {
protected:
  QLineEdit Folder;
  QLineEdit Width{QStringLiteral("160")};
  QLineEdit Height{QStringLiteral("200")};
  QLineEdit Quality{QStringLiteral("100")};
  QLineEdit MinKb;
  QLineEdit MaxKb;
  QComboBox Preset;
  QComboBox Background;
  QCheckBox Automatic;
  QCheckBox AsShown;
  QSlider Zoom;
  // Declared last because it is given pointers to the widgets above: it is built after them and
  // destroyed before them.
  TMainFields Read{{&Folder, &Width, &Height, &Quality, &MinKb, &MaxKb, &Preset, &Background,
                    &Automatic, &AsShown, &Zoom}};
};

TEST_F(Fields, ASideIsAnIntegerWithoutBlanksAndAPictureSideIsInRange) {
  const QString Range = QStringLiteral("图片的宽和高必须在 1 到 16384 像素之间");
  // The same text is read twice. Width takes any integer, while OutputWidth also demands 1 to
  // 16384, so "-5" reads as -5 from the first and is refused by the second.
  const struct {
    const char *Text;
    QString TypedError; // of Width(); empty: it reads Typed
    int Typed;
    QString OutputError; // of OutputWidth()
  } Cases[] = {
      {"200", {}, 200, {}},
      {"+200", {}, 200, {}},
      {" 200", QStringLiteral("' 200' 不是一个有效的整形值"), 0,
       QStringLiteral("' 200' 不是一个有效的整形值")},
      {"200 ", QStringLiteral("'200 ' 不是一个有效的整形值"), 0,
       QStringLiteral("'200 ' 不是一个有效的整形值")},
      {"", QStringLiteral("'' 不是一个有效的整形值"), 0, QStringLiteral("'' 不是一个有效的整形值")},
      {"0", {}, 0, Range},
      {"-5", {}, -5, Range},
      {"16384", {}, 16384, {}},
      {"16385", {}, 16385, Range},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    Width.setText(QString::fromUtf8(C.Text));
    EXPECT_EQ(Refusal([&] { Read.Width(); }), C.TypedError);
    EXPECT_EQ(Refusal([&] { Read.OutputWidth(); }), C.OutputError);
    if (C.TypedError.isEmpty()) {
      EXPECT_EQ(Read.Width(), C.Typed);
      EXPECT_EQ(Read.TypedSize(), QSize(C.Typed, 200));
    } else {
      EXPECT_EQ(Read.TypedSize(), std::nullopt) << "read the same way where it may not throw";
    }
  }
}

TEST_F(Fields, AFileSizeWindowLeavesAnEmptySideOpenAndRefusesOneThatCannotBeMet) {
  // In a limit 0 stands for an open side, which is why a typed "0" is refused and not read as
  // open. Blanks around the number are accepted here, unlike in a side.
  const struct {
    const char *Min;
    const char *Max;
    TSizeLimit Limit;
    QString Error;
  } Cases[] = {
      {"", "", {0, 0}, {}},
      {" 20 ", "", {20, 0}, {}},
      {"", "40", {0, 40}, {}},
      {"20", "40", {20, 40}, {}},
      {"40", "20", {}, QStringLiteral("文件大小的下限不能大于上限")},
      {"0", "", {}, QStringLiteral("文件大小的界限必须在 1 到 1048576 KB 之间")},
      {"x", "", {}, QStringLiteral("'x' 不是一个有效的整形值")},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Min) + " / " + C.Max);
    MinKb.setText(QString::fromUtf8(C.Min));
    MaxKb.setText(QString::fromUtf8(C.Max));
    EXPECT_EQ(Refusal([&] { Read.Limit(); }), C.Error);
    if (C.Error.isEmpty()) {
      EXPECT_EQ(Read.Limit(), C.Limit);
    }
  }
}

} // namespace
} // namespace quadrel
