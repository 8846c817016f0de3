// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"

#include "PortraitFixtures.h"
#include "SizePresets.h"
#include "StatusText.h"
#include "jpegfixtures.h"

#include <QFile>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace quadrel {
namespace {

using test::TPortrait;

constexpr TFrameFlags FaceTrouble = afNoFace | afSeveralFaces | afApproximate | afStoredTurned;

class AutoFrameTest : public ::testing::Test {
protected:
  // The landmark model takes a second or two to load: once for all the tests of a process.
  static void SetUpTestSuite() { Models = std::make_shared<TFaceModels>(); }
  static void TearDownTestSuite() { Models.reset(); }

  QString Write(const QString &Name, const QImage &Picture) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, test::Jpeg(Picture)));
    return Path;
  }
  QString WriteBytes(const QString &Name, const QByteArray &Data) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, Data));
    return Path;
  }

  TPortrait EnlargedCopy(const TPortrait &Portrait, int Factor) {
    const QImage Photo = test::ReadPhoto(Portrait.Path);
    const QImage Large =
        Photo.scaled(Photo.size() * Factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return test::Enlarged(
        Portrait, Factor,
        Write(QStringLiteral("%1-x%2.jpg").arg(Portrait.Name).arg(Factor), Large));
  }

  TFrameResult Place(const QString &Path, int Width = 358, int Height = 441,
                     TPlacementRule Rule = TPlacementRule::Ga461) {
    return Framer.Place(Path, Width, Height, Rule);
  }

  static std::shared_ptr<TFaceModels> Models;
  TAutoFramer Framer{Models};
  QTemporaryDir Folder;
};

std::shared_ptr<TFaceModels> AutoFrameTest::Models;

double Distance(QPointF A, QPointF B) {
  return std::hypot(A.x() - B.x(), A.y() - B.y());
}

// The measured eyes within a tenth of the eye distance of the hand-measured ones, the heights of
// the chin and the hair's top too (their heights are all the rules use).
void ExpectFaceOf(const TPortrait &Portrait, const TFaceMeasure &Face, double Share = 0.1) {
  const double Tolerance = Share * Distance(Portrait.LeftEye, Portrait.RightEye);
  EXPECT_LE(Distance(Face.LeftEye, Portrait.LeftEye), Tolerance)
      << "left eye at " << Face.LeftEye.x() << ", " << Face.LeftEye.y();
  EXPECT_LE(Distance(Face.RightEye, Portrait.RightEye), Tolerance)
      << "right eye at " << Face.RightEye.x() << ", " << Face.RightEye.y();
  EXPECT_NEAR(Face.Chin.y(), Portrait.Chin.y(), Tolerance);
  if (Portrait.HairTop) {
    EXPECT_TRUE(Face.HairTopFound);
    EXPECT_NEAR(Face.HairTop, *Portrait.HairTop, Tolerance);
  }
}

// The outline the matte keeps untouched holds the eyes and reaches down to the chin.
void ExpectOutlineAround(const TFrameResult &Result, std::size_t Points) {
  ASSERT_EQ(Result.FacePoints.size(), Points);
  QRectF Box(Result.FacePoints[0], QSizeF());
  for (const QPointF &P : Result.FacePoints) {
    Box = Box.united(QRectF(P, QSizeF(0.001, 0.001)));
  }
  EXPECT_TRUE(Box.contains(Result.Face.LeftEye) && Box.contains(Result.Face.RightEye));
  EXPECT_NEAR(Box.bottom(), Result.Face.Chin.y(), 0.15 * Box.height());
}

TEST_F(AutoFrameTest, EyesAndChinWhereTheyWereMeasuredByHand) {
  const TPortrait Astronaut = test::Astronaut();
  const QImage Flipped = test::ReadPhoto(Astronaut.Path).mirrored(true, false);
  const TPortrait Portraits[] = {
      Astronaut, test::GraceHopper(), EnlargedCopy(Astronaut, 3),
      test::Mirrored(Astronaut, Flipped.width(), Write(QStringLiteral("mirrored.jpg"), Flipped))};
  for (const TPortrait &Portrait : Portraits) {
    SCOPED_TRACE(Portrait.Path.toStdString());
    const TFrameResult Result = Place(Portrait.Path);
    ASSERT_TRUE(Result.Placed) << StatusText(Result).toStdString();
    // The astronaut's mission patch is found too, faintly: it is not a second face.
    EXPECT_EQ(Result.Flags & FaceTrouble, 0U) << StatusText(Result).toStdString();
    EXPECT_TRUE(Result.Error.isEmpty());
    ExpectFaceOf(Portrait, Result.Face);
    ExpectOutlineAround(Result, 68);
  }
}

TEST_F(AutoFrameTest, EveryPresetsRuleOnEnlargedPortraits) {
  // Three times the size, so that each size's head fits at a zoom of 100 % or less.
  for (const TPortrait &Portrait :
       {EnlargedCopy(test::Astronaut(), 3), EnlargedCopy(test::GraceHopper(), 3)}) {
    const QImage Photo = test::ReadPhoto(Portrait.Path);
    for (const TSizePreset &Preset : SizePresets()) {
      SCOPED_TRACE(Portrait.Path.toStdString() + " " + Preset.Name.toString().toStdString());
      const TFrameResult Result = Place(Portrait.Path, Preset.Width, Preset.Height, Preset.Rule);
      ASSERT_TRUE(Result.Placed);
      EXPECT_EQ(Result.Flags, 0U) << StatusText(Result).toStdString();
      EXPECT_TRUE(test::KeepsRule(Preset.Rule, Result.Face, Photo.width(), Photo.height(),
                                  Preset.Width, Preset.Height, Result.Zoom, Result.FrameLeft,
                                  Result.FrameTop));
    }
  }
}

TEST_F(AutoFrameTest, PhotoTooSmallForTheSizeIsPlacedAtFullZoomAndSaysSo) {
  // The astronaut's face is 92 px wide; GA 461 wants 207.
  const TFrameResult Result = Place(test::Astronaut().Path);
  ASSERT_TRUE(Result.Placed);
  EXPECT_EQ(Result.Zoom, 100);
  EXPECT_TRUE((Result.Flags & afPhotoTooSmall) != 0);
  EXPECT_TRUE(StatusText(Result).contains(QStringLiteral("照片分辨率太低")));
}

TEST_F(AutoFrameTest, NoFaceOnACatALaunchOrACup) {
  for (const QString &Path : {QStringLiteral(QUADREL_TEST_DATA "/portraits/chelsea.jpg"),
                              QStringLiteral(QUADREL_SAMPLE_PHOTOS "/rocket.jpg"),
                              QStringLiteral(QUADREL_SAMPLE_PHOTOS "/coffee.jpg")}) {
    const TFrameResult Result = Place(Path);
    EXPECT_FALSE(Result.Placed) << Path.toStdString();
    EXPECT_EQ(Result.Flags, afNoFace) << Path.toStdString();
    EXPECT_TRUE(Result.Error.isEmpty());
    EXPECT_EQ(StatusText(Result), QStringLiteral("未找到人脸"));
  }
}

TEST_F(AutoFrameTest, TwoPortraitsSideBySidePlaceTheLargerFaceAndSaySo) {
  const TPortrait Astronaut = test::Astronaut();
  const TPortrait Grace = test::GraceHopper();
  // The astronaut's middle 300 columns beside Grace Hopper's, cut to one height.
  QImage Pair(600, 512, QImage::Format_RGB32);
  QPainter Painter(&Pair);
  Painter.drawImage(QPoint(0, 0), test::ReadPhoto(Astronaut.Path), QRect(75, 0, 300, 512));
  Painter.drawImage(QPoint(300, 0), test::ReadPhoto(Grace.Path), QRect(115, 60, 300, 512));
  Painter.end();
  const QPointF Shift(300 - 115, -60);
  const TPortrait Moved{Grace.Name,
                        Write(QStringLiteral("pair.jpg"), Pair),
                        Grace.LeftEye + Shift,
                        Grace.RightEye + Shift,
                        Grace.Chin + Shift,
                        std::nullopt};
  const TFrameResult Result = Place(Moved.Path);
  ASSERT_TRUE(Result.Placed);
  EXPECT_TRUE((Result.Flags & afSeveralFaces) != 0);
  EXPECT_TRUE(StatusText(Result).contains(QStringLiteral("有多张人脸")));
  ExpectFaceOf(Moved, Result.Face);
  // The astronaut's face is the other one, on the left half.
  ASSERT_EQ(Result.OtherFaces.size(), 1U);
  const QRectF Other =
      QPolygonF(QList<QPointF>(Result.OtherFaces.front().begin(), Result.OtherFaces.front().end()))
          .boundingRect();
  const QPointF Eyes = (Astronaut.LeftEye + Astronaut.RightEye) / 2 - QPointF(75, 0);
  EXPECT_TRUE(Other.contains(Eyes)) << Other.x() << ", " << Other.y() << " " << Other.width();
  EXPECT_LT(Other.right(), 300);
}

TEST_F(AutoFrameTest, WithoutTheLandmarkModelTheBoxPlacesTheFaceApproximately) {
  const QString Broken = WriteBytes(QStringLiteral("broken.dat"), "not a landmark model");
  const TPortrait Astronaut = EnlargedCopy(test::Astronaut(), 3);
  const TPortrait Grace = EnlargedCopy(test::GraceHopper(), 3);
  for (const QString &ModelPath : {Folder.filePath(QStringLiteral("missing.dat")), Broken}) {
    auto NoLandmarks = std::make_shared<TFaceModels>(ModelPath);
    EXPECT_FALSE(NoLandmarks->Load());
    TAutoFramer BoxOnly(NoLandmarks);
    for (const TPortrait &Portrait : {Astronaut, Grace}) {
      SCOPED_TRACE(ModelPath.toStdString() + " " + Portrait.Path.toStdString());
      const TFrameResult Result = BoxOnly.Place(Portrait.Path, 358, 441, TPlacementRule::Ga461);
      ASSERT_TRUE(Result.Placed);
      EXPECT_EQ(Result.Flags, afApproximate);
      EXPECT_EQ(StatusText(Result), QStringLiteral("位置为估计值（缺少特征点模型）"));
      ExpectFaceOf(Portrait, Result.Face, 0.25);
      ExpectOutlineAround(Result, 16);
    }
  }
}

TEST_F(AutoFrameTest, AsShownATaggedPhotoIsPlacedAsAViewerShowsIt) {
  const QImage Photo = test::ReadPhoto(test::Astronaut().Path);
  const TFrameResult Upright =
      Framer.Place(Write(QStringLiteral("upright.jpg"), Photo), 160, 200, TPlacementRule::Head);
  ASSERT_TRUE(Upright.Placed);
  // The stored picture is what a turned camera wrote; its tag says how to turn it back.
  const struct {
    int Orientation;
    QTransform Stored;
  } Cases[] = {{6, QTransform().rotate(-90)},
               {8, QTransform().rotate(90)},
               {3, QTransform().rotate(180)},
               {2, QTransform().scale(-1, 1)}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Orientation);
    const QString Path =
        WriteBytes(QStringLiteral("tagged.jpg"),
                   test::WithOrientation(test::Jpeg(Photo.transformed(C.Stored)), C.Orientation));
    const TFrameResult Shown = Framer.Place(Path, 160, 200, TPlacementRule::Head, true);
    ASSERT_TRUE(Shown.Placed) << StatusText(Shown).toStdString();
    EXPECT_EQ(Shown.Flags & afStoredTurned, 0u);
    EXPECT_NEAR(Shown.Zoom, Upright.Zoom, 1);
    EXPECT_NEAR(Shown.FrameLeft, Upright.FrameLeft, 3);
    EXPECT_NEAR(Shown.FrameTop, Upright.FrameTop, 3);
  }
}

TEST_F(AutoFrameTest, TurnedCopyHasNoUprightFaceAndItsTagSaysWhy) {
  const QImage Photo = test::ReadPhoto(test::Astronaut().Path);
  const QByteArray Turned = test::Jpeg(Photo.transformed(QTransform().rotate(90)));
  const QByteArray Upright = test::Jpeg(Photo);
  struct TCase {
    const char *Name;
    QByteArray Data;
    bool Placed;
    TFrameFlags Flags;
  };
  const TCase Cases[] = {
      {"turned, no tag", Turned, false, afNoFace},
      {"turned, tagged to be shown turned back", test::WithOrientation(Turned, 6), false,
       afNoFace | afStoredTurned},
      {"turned, mirrored by its tag", test::WithOrientation(Turned, 2), false, afNoFace},
      // Drawn as stored, so the face is found as stored.
      {"upright, tagged as turned", test::WithOrientation(Upright, 8), true, afPhotoTooSmall},
  };
  for (const TCase &Case : Cases) {
    const TFrameResult Result = Place(WriteBytes(QStringLiteral("case.jpg"), Case.Data));
    EXPECT_EQ(Result.Placed, Case.Placed) << Case.Name;
    EXPECT_EQ(Result.Flags, Case.Flags) << Case.Name << ": " << StatusText(Result).toStdString();
  }
}

TEST_F(AutoFrameTest, TiltedHeadIsPlacedAndFlagged) {
  const TPortrait Astronaut = EnlargedCopy(test::Astronaut(), 3);
  const QImage Photo = test::ReadPhoto(Astronaut.Path);
  // Turned 12 degrees about the eyes' midpoint, which stays where it was.
  const QPointF Eyes = (Astronaut.LeftEye + Astronaut.RightEye) / 2;
  QImage Tilted(Photo.size(), QImage::Format_RGB32);
  Tilted.fill(Qt::white);
  QPainter Painter(&Tilted);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.translate(Eyes);
  Painter.rotate(12);
  Painter.translate(-Eyes);
  Painter.drawImage(QPoint(0, 0), Photo);
  Painter.end();
  const TFrameResult Result = Place(Write(QStringLiteral("tilted.jpg"), Tilted));
  ASSERT_TRUE(Result.Placed) << StatusText(Result).toStdString();
  EXPECT_TRUE((Result.Flags & afHeadTilted) != 0) << StatusText(Result).toStdString();
  TFaceMeasure Upright;
  Upright.LeftEye = Astronaut.LeftEye;
  Upright.RightEye = Astronaut.RightEye;
  EXPECT_NEAR(RollDegrees(Result.Face), 12 + RollDegrees(Upright), 2);
}

void ExpectSame(const TFrameResult &A, const TFrameResult &B) {
  EXPECT_EQ(A.Placed, B.Placed);
  EXPECT_EQ(A.Zoom, B.Zoom);
  EXPECT_EQ(A.FrameLeft, B.FrameLeft);
  EXPECT_EQ(A.FrameTop, B.FrameTop);
  EXPECT_EQ(A.Flags, B.Flags);
  EXPECT_EQ(A.Face.LeftEye, B.Face.LeftEye);
  EXPECT_EQ(A.Face.RightEye, B.Face.RightEye);
  EXPECT_EQ(A.Face.Chin, B.Face.Chin);
  EXPECT_EQ(A.Face.FaceWidth, B.Face.FaceWidth);
  EXPECT_EQ(A.Face.HairTop, B.Face.HairTop);
  EXPECT_EQ(A.Error, B.Error);
}

TEST_F(AutoFrameTest, SameFileSameResultOnAnyThread) {
  const TPortrait Grace = EnlargedCopy(test::GraceHopper(), 3);
  const TFrameResult First = Place(Grace.Path);
  ASSERT_TRUE(First.Placed);
  ExpectSame(Place(Grace.Path), First);
  // Threads of their own, each with its framer, on one shared set of models.
  TFrameResult Others[2];
  std::thread Workers[2];
  for (int I = 0; I < 2; ++I) {
    Workers[I] = std::thread([&, I] {
      TAutoFramer Own(Models);
      Others[I] = Own.Place(Grace.Path, 358, 441, TPlacementRule::Ga461);
    });
  }
  for (std::thread &Worker : Workers) {
    Worker.join();
  }
  for (const TFrameResult &Other : Others) {
    ExpectSame(Other, First);
  }
}

TEST_F(AutoFrameTest, UnreadableFileIsAnErrorNotAPlacement) {
  const QString Fifo = Folder.filePath(QStringLiteral("fifo.jpg"));
  ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  const QByteArray Photo = test::Jpeg(test::ReadPhoto(test::Astronaut().Path));
  struct TCase {
    const char *Name;
    QString Path;
    int Width;
  };
  const TCase Cases[] = {
      {"missing", Folder.filePath(QStringLiteral("missing.jpg")), 358},
      {"fifo", Fifo, 358},
      {"cut in the scan", WriteBytes(QStringLiteral("cut.jpg"), Photo.left(Photo.size() * 3 / 4)),
       358},
      {"no width", test::Astronaut().Path, 0},
  };
  for (const TCase &Case : Cases) {
    const TFrameResult Result = Place(Case.Path, Case.Width);
    EXPECT_FALSE(Result.Placed) << Case.Name;
    EXPECT_EQ(Result.Flags, 0U) << Case.Name;
    EXPECT_FALSE(Result.Error.isEmpty()) << Case.Name;
    EXPECT_EQ(StatusText(Result), Result.Error) << Case.Name;
  }
}

} // namespace
} // namespace quadrel
