// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothIdPhoto.h"

#include "kelerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// Writes ID photos from copies of sample photos and checks where they go, their size and
// background, and that failures raise EKelError. The result goes into a folder beside the photo,
// so each test works in a temporary folder of its own. The framer is shared by the suite.
class BoothIdPhotoTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Framer = std::make_unique<TAutoFramer>(std::make_shared<TFaceModels>());
  }
  static void TearDownTestSuite() { Framer.reset(); }

  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // QFile::copy does not overwrite, so a name can be used once in a test.
  QString Copy(const QString &From, const QString &Name) {
    const QString To = Dir.filePath(Name);
    EXPECT_TRUE(QFile::copy(From, To));
    return To;
  }

  QTemporaryDir Dir;
  static std::unique_ptr<TAutoFramer> Framer;
};

std::unique_ptr<TAutoFramer> BoothIdPhotoTest::Framer;

TEST_F(BoothIdPhotoTest, IsWrittenInto证件照UnderThePhotosName) {
  const QString Photo = Copy(QStringLiteral(QUADREL_SAMPLE_PHOTOS "/astronaut.jpg"), "3.jpg");
  TIdPhotoOrder Order;
  Order.Target = {160, 200, TPlacementRule::Head};
  const QString Written = WriteIdPhoto(Photo, Order, *Framer);
  EXPECT_EQ(Written, Dir.path() + QStringLiteral("/证件照/3.jpg"));
  const QImage Plain(Written);
  EXPECT_EQ(Plain.size(), QSize(160, 200));

  // On a colour, her plain backdrop takes it; the face does not.
  Order.Background = qRgb(67, 142, 219);
  // Writes over the first result, which is why Plain was loaded before this call.
  WriteIdPhoto(Photo, Order, *Framer);
  const QImage Blue(Written);
  ASSERT_EQ(Blue.size(), QSize(160, 200));
  const QColor Corner = Blue.pixelColor(3, 3);
  EXPECT_NEAR(Corner.red(), 67, 12);
  EXPECT_NEAR(Corner.blue(), 219, 12);
  // The middle of the face must match exactly, while the corner has a tolerance of 12 for blending
  // and JPEG loss.
  EXPECT_EQ(Blue.pixelColor(80, 100), Plain.pixelColor(80, 100));
}

TEST_F(BoothIdPhotoTest, AFacelessPhotoWritesNothing) {
  const QString Photo = Copy(QStringLiteral(QUADREL_SAMPLE_PHOTOS "/coffee.jpg"), "1.jpg");
  EXPECT_THROW(WriteIdPhoto(Photo, {}, *Framer), EKelError);
  // Not even the folder may be left behind.
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("证件照"))));
}

TEST_F(BoothIdPhotoTest, AFolderThatCannotBeMadeIsAnError) {
  const QString Photo = Copy(QStringLiteral(QUADREL_SAMPLE_PHOTOS "/astronaut.jpg"), "1.jpg");
  // A plain file holding the folder's name makes creating it fail, whatever rights the test runs
  // with.
  QFile Blocker(Dir.filePath(QStringLiteral("证件照")));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  EXPECT_THROW(WriteIdPhoto(Photo, {}, *Framer), EKelError);
}

} // namespace
} // namespace quadrel
