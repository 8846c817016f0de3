// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecimalSpinEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace quadrel;

namespace {

TEST(DecimalSpinEdit, ValueIsTheNumberTheTextHolds) {
  const struct {
    const char *Text;
    double Value;
  } Cases[] = {{"100", 100}, {"12.5", 12.5}, {"-3", -3}, {"", 0}, {"abc", 0}, {"1e400", 0}};
  TDecimalSpinEdit Spin;
  for (const auto &C : Cases) {
    Spin.Editor()->setText(QString::fromLatin1(C.Text));
    EXPECT_DOUBLE_EQ(Spin.Value(), C.Value) << C.Text;
  }
}

TEST(DecimalSpinEdit, ChangedOnlyWhenTheTextChanges) {
  TDecimalSpinEdit Spin;
  Spin.SetValue(100);
  QSignalSpy Changes(&Spin, &TDecimalSpinEdit::Changed);
  Spin.SetValue(100);
  EXPECT_EQ(Changes.size(), 0);
  Spin.SetValue(42.0);
  EXPECT_EQ(Spin.Text(), "42") << "written without decimals";
  EXPECT_EQ(Changes.size(), 1);
}

TEST(DecimalSpinEdit, KeysButtonsAndWheelStepByOne) {
  TDecimalSpinEdit Spin;
  Spin.SetValue(10);
  QTest::keyClick(Spin.Editor(), Qt::Key_Up);
  EXPECT_EQ(Spin.Text(), "11");
  QTest::keyClick(Spin.Editor(), Qt::Key_Down);
  QTest::keyClick(Spin.Editor(), Qt::Key_Down);
  EXPECT_EQ(Spin.Text(), "9");

  const auto Wheel = [&Spin](int Delta) {
    QWheelEvent Event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&Spin, &Event);
  };
  Wheel(240);
  EXPECT_EQ(Spin.Text(), "11") << "one step per notch";
  Wheel(60);
  EXPECT_EQ(Spin.Text(), "11") << "half a notch waits for the other half";
  Wheel(60);
  EXPECT_EQ(Spin.Text(), "12");
  Wheel(-120);
  EXPECT_EQ(Spin.Text(), "11");
}

} // namespace
