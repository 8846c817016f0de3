// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelWorkQueue.h"

#include "kelerror.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace quadrel {
namespace {

TEST(WorkQueueTest, AThrowingJobReachesFailedAndTheQueueGoesOn) {
  QObject Owner;
  TWorkQueue Queue(1);
  std::optional<QString> Failed;
  std::optional<int> Done;
  Queue.Run<int>([]() -> int { throw EKelError(QStringLiteral("文件夹不见了")); }, &Owner,
                 [&](int Result) { Done = Result; }, [&](const QString &Error) { Failed = Error; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Failed.has_value(); }, 10000));
  EXPECT_EQ(*Failed, QStringLiteral("文件夹不见了"));
  EXPECT_FALSE(Done);

  Failed.reset();
  Queue.Run<int>([] { return 3; }, &Owner, [&](int Result) { Done = Result; },
                 [&](const QString &Error) { Failed = Error; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Done.has_value(); }, 10000));
  EXPECT_EQ(*Done, 3);
  EXPECT_FALSE(Failed);
}

} // namespace
} // namespace quadrel
