// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRun.h"
#include "IdPhotoFixtures.h"
#include "PortraitFixtures.h"
#include "jpegfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// The batch finds the face on its one decode of each photo, the window's 自动定位 on a grey read
// of the file: a photo must come out placed alike, so that a batch crop is the one a user would
// get by hand. Photos at sizes whose grey copies come from each of the DCT scales.
class BatchPlacement : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Models = std::make_shared<TFaceModels>();
    Folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(Folder->isValid());
    const QImage Grace = test::ReadPhoto(test::GraceHopper().Path);
    const QImage Astronaut = test::ReadPhoto(test::Astronaut().Path);
    const auto Scaled = [](const QImage &Photo, int Height) {
      return Photo.scaledToHeight(Height, Qt::SmoothTransformation);
    };
    const struct {
      const char *Name;
      QImage Photo;
    } Photos[] = {
        {"astronaut.jpg", Astronaut},
        {"grace.jpg", Grace},
        {"astronaut-big.jpg", Scaled(Astronaut, 1536)},
        {"grace-big.jpg", Scaled(Grace, 1800)},
        // A phone's 8 MP: the grey copy at 2/8, the crop's decode at 4/8 for most sizes.
        {"grace-8mp.jpg", Scaled(Grace, 2800)},
        // A camera's 12 MP: the grey copy at 1/8, the crop's decode at 2/8.
        {"grace-12mp.jpg", Scaled(Grace, 4000)},
        // Grace Hopper's black cap against a backdrop as dark, her blue backdrop and the flag
        // painted navy: the hair's top is found on a faint edge, where a grey level moves it.
        {"dark-cap-dark-backdrop.jpg",
         test::Repainted(test::WithHeadroom(Scaled(Grace, 1800)), qRgb(28, 32, 48))},
    };
    for (const auto &P : Photos) {
      ASSERT_TRUE(test::WriteFile(Folder->filePath(QString::fromUtf8(P.Name)), test::Jpeg(P.Photo)))
          << P.Name;
    }
  }
  static void TearDownTestSuite() {
    Folder.reset();
    Models.reset();
  }

  static std::shared_ptr<TFaceModels> Models;
  static std::unique_ptr<QTemporaryDir> Folder;
};

std::shared_ptr<TFaceModels> BatchPlacement::Models;
std::unique_ptr<QTemporaryDir> BatchPlacement::Folder;

// Each photo of a batch over InputFolder for Preset lies where the window's 自动定位 puts it: the
// same flags and zoom, the frame within 2 view pixels, and the rule kept wherever the window
// keeps it.
void ExpectPlacedAsTheWindowPlaces(const std::shared_ptr<TFaceModels> &Models,
                                   const QString &InputFolder, const TSizePreset &Preset,
                                   std::size_t Photos) {
  QTemporaryDir Out;
  ASSERT_TRUE(Out.isValid());
  TBatchSettings Settings;
  Settings.InputFolder = InputFolder;
  Settings.OutputFolder = Out.filePath(QStringLiteral("out"));
  ApplyPreset(Settings, Preset);
  const TBatchReport Report = TBatchRun(Settings, Models).Run();
  ASSERT_EQ(Report.Photos.size(), Photos);
  TAutoFramer Window(Models);
  for (const TPhotoResult &R : Report.Photos) {
    SCOPED_TRACE(testing::Message() << Preset.Name.toString().toStdString() << ", "
                                    << QFileInfo(R.FileName).fileName().toStdString());
    const TFrameResult &Batch = R.Placement;
    const TFrameResult Placed =
        Window.Place(R.FileName, Settings.Width, Settings.Height, Settings.Rule);
    ASSERT_EQ(Batch.Placed, Placed.Placed) << Placed.Error.toStdString() << R.Error.toStdString();
    EXPECT_EQ(Batch.Flags, Placed.Flags);
    if (!Placed.Placed) {
      continue;
    }
    EXPECT_EQ(Batch.Zoom, Placed.Zoom);
    EXPECT_LE(std::abs(Batch.FrameLeft - Placed.FrameLeft), 2);
    EXPECT_LE(std::abs(Batch.FrameTop - Placed.FrameTop), 2);
    const QSize Photo = QImageReader(R.FileName).size();
    const auto Keeps = [&](const TFrameResult &P) {
      return test::KeepsRule(Settings.Rule, P.Face, Photo.width(), Photo.height(), Settings.Width,
                             Settings.Height, P.Zoom, P.FrameLeft, P.FrameTop);
    };
    if (Keeps(Placed)) {
      EXPECT_TRUE(Keeps(Batch));
    }
  }
}

TEST_F(BatchPlacement, EachPortraitIsPlacedAsTheWindowPlacesItForEveryPreset) {
  for (const TSizePreset &Preset : SizePresets()) {
    ExpectPlacedAsTheWindowPlaces(Models, Folder->path(), Preset, 7);
  }
}

// The real portraits scripts/portraits/fetch.sh takes from Debian and npm packages: other
// cameras, samplings and sizes, groups and faces the detector misses.
TEST_F(BatchPlacement, ThePackagesPortraitsArePlacedAsTheWindowPlacesThem) {
  const QByteArray Given = qgetenv("QUADREL_PORTRAITS_DIR");
  const QString Portraits = Given.isEmpty() ? QStringLiteral("/var/cache/quadrel/portraits")
                                            : QString::fromLocal8Bit(Given);
  const std::size_t Photos = BatchPhotos(Portraits).size();
  if (Photos == 0) {
    GTEST_SKIP() << "no portraits in " << Portraits.toStdString()
                 << "; scripts/portraits/fetch.sh fetches them";
  }
  // One preset of each rule.
  for (const QStringView Name :
       {u"居民身份证", u"一寸", u"护照/签证 (35 × 45)", u"美国签证 2 × 2 in", u"学信网学历照片"}) {
    ExpectPlacedAsTheWindowPlaces(Models, Portraits, test::Preset(Name), Photos);
  }
}

} // namespace
} // namespace quadrel
