// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlatModels.h"

#include "FaceDetector.h"
#include "PortraitFixtures.h"
#include "jpegfixtures.h"
#include "kelgrayjpeg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {
namespace {

constexpr auto StaleNotice = u"特征点模型缓存已过期，已改读原模型文件";
constexpr auto DamagedNotice = u"特征点模型缓存已损坏，已改读原模型文件";

// The photos faces are compared on: the shipped portraits and the sample photos.
QStringList Photos() {
  return {test::GraceHopper().Path, test::Astronaut().Path,
          QStringLiteral(QUADREL_TEST_DATA "/portraits/chelsea.jpg"),
          QStringLiteral(QUADREL_SAMPLE_PHOTOS "/coffee.jpg"),
          QStringLiteral(QUADREL_SAMPLE_PHOTOS "/rocket.jpg")};
}

std::vector<TFoundFaces> FacesOn(const std::shared_ptr<TFaceModels> &Models) {
  TFaceDetector Detector(Models);
  std::vector<TFoundFaces> Found;
  for (const QString &Photo : Photos()) {
    TGrayPicture Picture;
    QString Error;
    EXPECT_TRUE(ReadGrayJpeg(Photo, 480, 640, Picture, Error)) << Error.toStdString();
    Found.push_back(Detector.Find(Picture));
  }
  return Found;
}

// Bit for bit: every box, its confidence and every landmark.
void ExpectSameFaces(const std::vector<TFoundFaces> &Got, const std::vector<TFoundFaces> &Want) {
  ASSERT_EQ(Got.size(), Want.size());
  for (std::size_t I = 0; I < Got.size(); ++I) {
    SCOPED_TRACE(Photos()[qsizetype(I)].toStdString());
    ASSERT_EQ(Got[I].Boxes.size(), Want[I].Boxes.size());
    for (std::size_t B = 0; B < Got[I].Boxes.size(); ++B) {
      const TFaceBox &G = Got[I].Boxes[B];
      const TFaceBox &W = Want[I].Boxes[B];
      EXPECT_TRUE(G.Left == W.Left && G.Top == W.Top && G.Right == W.Right &&
                  G.Bottom == W.Bottom && G.Score == W.Score);
    }
    EXPECT_EQ(Got[I].Choice.Index, Want[I].Choice.Index);
    ASSERT_EQ(Got[I].Landmarks.has_value(), Want[I].Landmarks.has_value());
    for (std::size_t P = 0; Got[I].Landmarks && P < Got[I].Landmarks->size(); ++P) {
      // QPointF's own == allows for rounding.
      const QPointF G = (*Got[I].Landmarks)[P];
      const QPointF W = (*Want[I].Landmarks)[P];
      EXPECT_TRUE(G.x() == W.x() && G.y() == W.y()) << "landmark " << P;
    }
  }
}

void SetModified(const QString &Path, long Seconds) {
  const struct timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0), 0);
}

// A copy of dlib's model in a folder of its own, with a cache folder beside it.
class FlatModels : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Reference = new std::vector<TFoundFaces>(
        FacesOn(std::make_shared<TFaceModels>(TFaceModels::DefaultLandmarkPath(), QString())));
  }
  static void TearDownTestSuite() { delete Reference; }

  void SetUp() override {
    ASSERT_TRUE((*Reference)[0].Landmarks) << "needs libdlib-data's landmark model";
    CopyModel();
  }
  void CopyModel() {
    QFile::remove(Model);
    ASSERT_TRUE(QFile::copy(TFaceModels::DefaultLandmarkPath(), Model));
    SetModified(Model, 1'500'000'000);
  }

  std::shared_ptr<TFaceModels> Loaded() {
    auto Models = std::make_shared<TFaceModels>(Model, Cache.path());
    EXPECT_TRUE(Models->Load());
    return Models;
  }

  static std::vector<TFoundFaces> *Reference;
  QTemporaryDir Folder;
  QTemporaryDir Cache;
  QString Model = Folder.filePath(QStringLiteral("landmarks.dat"));
};

std::vector<TFoundFaces> *FlatModels::Reference = nullptr;

TEST_F(FlatModels, TheFlatCopyFindsTheSameFacesAsDlibsFile) {
  const std::shared_ptr<TFaceModels> First = Loaded();
  EXPECT_TRUE(First->Notice().isEmpty());
  ExpectSameFaces(FacesOn(First), *Reference);
  ASSERT_TRUE(QFile::exists(First->FlatPath()));
  EXPECT_TRUE(First->FlatPath().startsWith(Cache.path()));

  // dlib's file now useless but for its size and time: what loads must come from the copy.
  const qint64 Size = QFileInfo(Model).size();
  ASSERT_TRUE(test::WriteFile(Model, QByteArray(Size, 'x')));
  SetModified(Model, 1'500'000'000);
  const std::shared_ptr<TFaceModels> Second = Loaded();
  EXPECT_TRUE(Second->Notice().isEmpty());
  ExpectSameFaces(FacesOn(Second), *Reference);
}

TEST_F(FlatModels, AStaleOrDamagedCopyFallsBackToDlibsFileWithANoticeAndIsMadeAgain) {
  const QString Flat = Loaded()->FlatPath();
  const QByteArray Good = test::ReadFile(Flat);
  ASSERT_FALSE(Good.isEmpty());
  const auto Patched = [&](qsizetype At, char Byte) {
    QByteArray Bytes = Good;
    Bytes[At] = Byte;
    return Bytes;
  };
  // Remade: the copy made again is the first one byte for byte (the source is as it was).
  const struct {
    const char *Name;
    std::function<void()> Spoil;
    const char16_t *Notice;
    bool Remade;
  } Cases[] = {
      {"source replaced",
       [&] {
         QFile File(Model);
         ASSERT_TRUE(File.open(QIODevice::Append));
         File.write("trailing bytes dlib does not read");
       },
       StaleNotice, false},
      {"source touched, not changed", [&] { SetModified(Model, 1'600'000'000); }, u"", false},
      {"landmark arrays changed",
       [&] { test::WriteFile(Flat, Patched(Good.size() / 2, char(Good[Good.size() / 2] ^ 1))); },
       DamagedNotice, true},
      {"header changed", [&] { test::WriteFile(Flat, Patched(0, 'X')); }, DamagedNotice, true},
      {"cut short", [&] { test::WriteFile(Flat, Good.left(Good.size() - 64)); }, DamagedNotice,
       true},
      {"empty", [&] { test::WriteFile(Flat, QByteArray()); }, DamagedNotice, true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    CopyModel();
    ASSERT_TRUE(test::WriteFile(Flat, Good));
    C.Spoil();
    const std::shared_ptr<TFaceModels> Fallback = Loaded();
    EXPECT_EQ(Fallback->Notice(), QString::fromUtf16(C.Notice));
    ExpectSameFaces(FacesOn(Fallback), *Reference);
    const QByteArray Remade = test::ReadFile(Flat);
    EXPECT_EQ(Remade.size(), Good.size());
    EXPECT_EQ(Remade == Good, C.Remade);
    const std::shared_ptr<TFaceModels> Again = Loaded();
    EXPECT_TRUE(Again->Notice().isEmpty());
    EXPECT_EQ(test::ReadFile(Flat), Remade) << "loaded from the copy, so left as it was";
  }
}

TEST_F(FlatModels, ACopyThatCannotBeReadOrWrittenLeavesDlibsFileToDoTheWork) {
  const QString Flat = Loaded()->FlatPath();
  ASSERT_TRUE(QFile::remove(Flat));
  ASSERT_TRUE(QDir().mkdir(Flat));
  const std::shared_ptr<TFaceModels> Models = Loaded();
  EXPECT_EQ(Models->Notice(), QString::fromUtf16(DamagedNotice));
  ExpectSameFaces(FacesOn(Models), *Reference);
  EXPECT_TRUE(QFileInfo(Flat).isDir());
}

// A second hard link once made the rewrite go in place, truncating the file under the mapping.
TEST_F(FlatModels, ARewriteLeavesTheFileThatIsMappedAsItWas) {
  const std::shared_ptr<TFaceModels> Models = Loaded();
  const QString Flat = Models->FlatPath();
  const QByteArray Old = test::ReadFile(Flat);
  ASSERT_FALSE(Old.isEmpty());
  const QString SecondLink = Folder.filePath(QStringLiteral("second-link"));
  ASSERT_EQ(link(QFile::encodeName(Flat).constData(), QFile::encodeName(SecondLink).constData()),
            0);
  const int Fd = open(QFile::encodeName(Flat).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  void *Mapped = mmap(nullptr, std::size_t(Old.size()), PROT_READ, MAP_SHARED, Fd, 0);
  ASSERT_NE(Mapped, MAP_FAILED);

  const QByteArray New("a copy of another length");
  ASSERT_TRUE(WriteFlatFile(Flat, New));

  EXPECT_EQ(test::ReadFile(Flat), New);
  EXPECT_TRUE(test::ReadFile(SecondLink) == Old) << "the other link was written through";
  struct stat Held {};
  ASSERT_EQ(fstat(Fd, &Held), 0);
  // Reading a mapping past the end of its file raises SIGBUS: look at the size first.
  ASSERT_EQ(Held.st_size, Old.size());
  EXPECT_EQ(std::memcmp(Mapped, Old.constData(), std::size_t(Old.size())), 0);
  munmap(Mapped, std::size_t(Old.size()));
  close(Fd);
  // The models loaded before go on with the file they mapped.
  ExpectSameFaces(FacesOn(Models), *Reference);
}

TEST_F(FlatModels, WithoutDlibsFileTheBoxAlonePlacesTheFaceThoughACopyIsLeft) {
  ASSERT_TRUE(QFile::exists(Loaded()->FlatPath()));
  ASSERT_TRUE(QFile::remove(Model));
  auto Models = std::make_shared<TFaceModels>(Model, Cache.path());
  EXPECT_FALSE(Models->Load());
  EXPECT_TRUE(Models->Notice().isEmpty());
  const std::vector<TFoundFaces> Found = FacesOn(Models);
  for (std::size_t I = 0; I < Found.size(); ++I) {
    EXPECT_EQ(Found[I].Boxes.size(), (*Reference)[I].Boxes.size());
    EXPECT_FALSE(Found[I].Landmarks);
  }
}

} // namespace
} // namespace quadrel
