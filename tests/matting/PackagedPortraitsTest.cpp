// SPDX-License-Identifier: GPL-3.0-or-later
// 底色 on the real portraits scripts/portraits/fetch.sh takes from Debian and npm packages, each
// cut as the batch cuts it: replaced where one person stands before a plain backdrop or any other,
// refused where the program cannot tell whom to take, and no line of the old colour left around
// whoever was taken.
#include "AutoFrame.h"
#include "MatteScenes.h"
#include "MatteSetup.h"
#include "PersonMatte.h"
#include "PersonModel.h"
#include "kelViewSize.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>
#include <gtest/gtest.h>
#include <map>

namespace quadrel::test {
namespace {

struct TListed {
  QString File;
  QString Backdrop;
  QString Expect;
};

std::vector<TListed> ReadList() {
  std::vector<TListed> Listed;
  QFile List(QStringLiteral(QUADREL_PORTRAIT_LIST));
  if (!List.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return Listed;
  }
  QTextStream In(&List);
  bool Header = true;
  while (!In.atEnd()) {
    const QString Line = In.readLine();
    if (Line.startsWith(u'#') || Line.isEmpty()) {
      continue;
    }
    if (Header) {
      Header = false;
      continue;
    }
    const QStringList Fields = Line.split(u'\t');
    if (Fields.size() >= 9) {
      Listed.push_back({Fields[0], Fields[7], Fields[8]});
    }
  }
  return Listed;
}

QString Folder() {
  const QByteArray Given = qgetenv("QUADREL_PORTRAITS_DIR");
  return Given.isEmpty() ? QStringLiteral("/var/cache/quadrel/portraits")
                         : QString::fromLocal8Bit(Given);
}

enum class TExpect { Replaced, NotReplaced, Any };

bool ParseExpect(const QString &Text, TExpect &Expect) {
  static const std::map<QString, TExpect> Names{
      {QStringLiteral("replaced"), TExpect::Replaced},
      {QStringLiteral("not-replaced"), TExpect::NotReplaced},
      {QStringLiteral("any"), TExpect::Any},
  };
  const auto Found = Names.find(Text);
  if (Found == Names.end()) {
    return false;
  }
  Expect = Found->second;
  return true;
}

void PrintTo(const TListed &Listed, std::ostream *Out) {
  *Out << Listed.File.toStdString();
}

// Of what the network is sure is person within the crop, the share put wholly on the new colour:
// a plain backdrop's matte loses a coat or a shadowed cheek of the backdrop's own colour.
double SurePersonLost(const QImage &Part, const TMatte &Matte, const QRect &Crop) {
  const std::vector<float> Network = ModelAlpha(*TPersonModel::Shared(), Part);
  const QRect Seen = Crop.intersected(Part.rect());
  long Sure = 0;
  long Lost = 0;
  for (int Y = Seen.top(); Y <= Seen.bottom(); ++Y) {
    for (int X = Seen.left(); X <= Seen.right(); ++X) {
      const std::size_t I = static_cast<std::size_t>(Y) * Part.width() + X;
      if (Network[I] >= 0.95f) {
        ++Sure;
        Lost += Matte.Alpha[I] <= 0.0f;
      }
    }
  }
  return Sure > 0 ? static_cast<double>(Lost) / static_cast<double>(Sure) : 0.0;
}

class PackagedPortrait : public ::testing::TestWithParam<TListed> {};

TEST_P(PackagedPortrait, OnBlue) {
  const TListed &Listed = GetParam();
  const QString Path = Folder() + u'/' + Listed.File;
  if (!QFileInfo::exists(Path)) {
    GTEST_SKIP() << Path.toStdString()
                 << " is missing: scripts/portraits/fetch.sh fetches the packages' portraits";
  }
  if (TPersonModel::Shared() == nullptr) {
    GTEST_SKIP() << "this build has no matting model";
  }
  // As the batch cuts the default preset: the frame placed on the photo, the view at the
  // placement's zoom, the matte over the work area around the crop.
  static TAutoFramer Framer(std::make_shared<TFaceModels>());
  const QSize Frame(358, 441);
  const TFrameResult Placed =
      Framer.Place(Path, Frame.width(), Frame.height(), TPlacementRule::Head);
  TExpect Expect = TExpect::Any;
  ASSERT_TRUE(ParseExpect(Listed.Expect, Expect))
      << "no such outcome: " << Listed.Expect.toStdString();
  if (!Placed.Placed) {
    EXPECT_NE(Expect, TExpect::Replaced) << "no face found";
    return;
  }
  QImageReader Reader(Path);
  Reader.setAutoTransform(false);
  const QImage Photo = Reader.read().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(Photo.isNull());
  const QSize ViewSize(ZoomedSide(Photo.width(), Placed.Zoom),
                       ZoomedSide(Photo.height(), Placed.Zoom));
  const QImage View = Photo.scaled(ViewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const TMatteRequest Whole = RequestForView(Placed, Photo.size(), ViewSize, Frame, BlueBackground);
  const QRect Area = WorkArea(Whole.CropArea, ViewSize);
  const QImage Part = View.copy(Area);
  const TMatteRequest Request = ForPart(Whole, Area.topLeft());
  const TMatte Matte = ReplaceBackground(Part, Request);
  const QByteArray Keep = qgetenv("QUADREL_PORTRAITS_OUT");
  if (!Keep.isEmpty() && Matte.Outcome == TMatteOutcome::Replaced) {
    // For looking at them: the work area on blue.
    Matte.Composite.save(QString::fromLocal8Bit(Keep) + u'/' + Listed.File);
  }
  const bool Replaced = Matte.Outcome == TMatteOutcome::Replaced;
  if (Expect != TExpect::Any) {
    EXPECT_EQ(Replaced, Expect == TExpect::Replaced)
        << Listed.Backdrop.toStdString()
        << " backdrop: " << MatteOutcomeText(Matte.Outcome, BlueBackground).toStdString();
  }
  if (Matte.Outcome == TMatteOutcome::Replaced) {
    const TOutline Ring = Outline(Part, Matte, Request.FacePoints);
    ASSERT_GT(Ring.Pixels, 0);
    EXPECT_LE(static_cast<double>(Ring.Kept), 0.05 * static_cast<double>(Ring.Pixels))
        << Ring.Kept << " of " << Ring.Pixels << " outermost pixels keep their old value";
    if (Expect == TExpect::Replaced) {
      EXPECT_LE(SurePersonLost(Part, Matte, Request.CropArea), 0.02)
          << "of the person the network is sure of, put on the new colour";
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<TListed> &Info) {
  std::string Name = QFileInfo(Info.param.File).completeBaseName().toStdString();
  for (char &C : Name) {
    if (!std::isalnum(static_cast<unsigned char>(C))) {
      C = '_';
    }
  }
  return Name;
}

INSTANTIATE_TEST_SUITE_P(Packages, PackagedPortrait, ::testing::ValuesIn(ReadList()), CaseName);

} // namespace
} // namespace quadrel::test
