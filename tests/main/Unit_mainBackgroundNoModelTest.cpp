// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundFixture.h"
#include "PortraitFixtures.h"

#include <QLineEdit>
#include <cstdlib>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// A program without the matting model's file: the process's model is looked for once, so this
// binary names a missing one before anything asks.
class BackgroundWithoutModel : public Background {
protected:
  static void SetUpTestSuite() { setenv("QUADREL_MATTE_MODEL", "/nonexistent/person.onnx", 1); }
};

// The astronaut on blue in the small crop, then a crop wide enough to take in her flag: without
// the model that backdrop is refused, and the view and the save are the photo's own pixels, not
// the blue view the first matte left.
TEST_F(BackgroundWithoutModel, ARefusalAfterAColourShowsAndSavesThePhotosOwnPixels) {
  CopyPortrait(Astronaut().Path, "a.jpg");
  StartWithColours(Photos.path());
  Click("Button7");
  ASSERT_TRUE(WaitForMatte());
  Edit("Edit2")->setText("358");
  Edit("Edit3")->setText("441");
  Settle();
  ASSERT_TRUE(WaitForMatte());
  const QImage Own = View()->Bitmap().copy();
  const QByteArray Kept = SaveAs("kept.jpg");
  Edit("Edit2")->setText("160");
  Edit("Edit3")->setText("200");
  Settle();
  ASSERT_TRUE(WaitForMatte());

  Choose(2);
  ASSERT_TRUE(WaitForMatte());
  ASSERT_EQ(Status(), QStringLiteral("已换为 #438EDB"));
  Edit("Edit2")->setText("358");
  Edit("Edit3")->setText("441");
  Settle();
  ASSERT_TRUE(WaitForMatte());
  EXPECT_EQ(Status(), QStringLiteral("未安装抠图模型，只能在纯色背景上换底色"));
  EXPECT_TRUE(View()->Bitmap() == Own) << "the view keeps the blue backdrop";
  EXPECT_TRUE(SaveAs("wide.jpg") == Kept) << "the save writes the blue crop";
}

} // namespace
