// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "kelGDI.h"

#include <QFile>
#include <QThread>
#include <utility>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Compares the view the window shows with the same file drawn directly by DrawImageFileChecked
// into a white image, whether that view was drawn ahead, by a worker or after the step. The
// fixtures write JPEGs into the photo folder and open it, then the tests step with Button5. The
// age of the files picks the path: only those older than about two seconds go through the cache's
// workers, so the place of the sleeps between writing and stepping matters. A view is looked up by
// file, zoom and pixel size together.
class DrawnAhead : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
      // Index b is flipped left to right and c top to bottom, so three files share the size 320 by
      // 240 without being copies of one picture.
      WriteJpeg(PhotoPath(Name), Pattern(320, 240).mirrored(Name[0] == 'b', Name[0] == 'c'));
    }
    WriteJpeg(PhotoPath("other size.jpg"), Pattern(100, 100));
    // Files changed moments ago are not kept: a rewrite within the same tick of a file system's
    // clock could not be told from them.
    QThread::msleep(2100);
    Start(Photos.path());
  }
  QString Next() const {
    // Wraps at the end: with four files, index 3 is followed by 0. The list must not be empty, as
    // its size is the divisor.
    const QStringList &Files = TForm_main::FileList();
    return Files[(TForm_main::CurIndex() + 1) % Files.size()];
  }
  // Only neighbours of the shown photo's size are drawn ahead.
  void StepToTwoOfASize() {
    // Ends after two clicks at most: one onto the odd-sized photo and one past it, where two of
    // the three equal photos follow each other.
    while (Next().endsWith("other size.jpg") ||
           TForm_main::FileList()[TForm_main::CurIndex()].endsWith("other size.jpg")) {
      Click("Button5");
    }
  }
  bool ReadyAhead(const QString &File) const {
    // The shown photo's size stands in for the neighbour's, which holds only after
    // StepToTwoOfASize. The wait keeps the event loop running, up to ten seconds.
    const QSize Size = View()->Bitmap().size();
    return QTest::qWaitFor(
        [&] {
          return Form->ViewCache().IsReady(
              {File, TrackBar()->value(), Size.width(), Size.height(), 0, {}});
        },
        10000);
  }
  // The view as the window draws it when nothing was drawn ahead.
  static QImage Direct(const QString &File, QSize Size) {
    QImage View(Size, QImage::Format_RGB32);
    // A new QImage of a given size has undefined pixels, so without the fill a comparison could
    // differ by chance.
    View.fill(Qt::white);
    DrawImageFileChecked(File, View, {0, 0}, {Size.width(), 0}, {0, Size.height()});
    return View;
  }
};

TEST_F(DrawnAhead, ANeighbourDrawnAheadIsShownPixelForPixelAsIfDrawnNow) {
  for (const int Zoom : {100, 37}) {
    SCOPED_TRACE(Zoom);
    SetZoom(Zoom);
    StepToTwoOfASize();
    // Taken before the click, because Next() names another photo once the window has stepped.
    const QString File = Next();
    ASSERT_TRUE(ReadyAhead(File));
    Click("Button5");
    EXPECT_EQ(TForm_main::FileList()[TForm_main::CurIndex()], File);
    const QSize Size = View()->Bitmap().size();
    // The step hands the prepared view over to the window, so the same key is no longer ready in
    // the cache.
    EXPECT_FALSE(
        Form->ViewCache().IsReady({File, TrackBar()->value(), Size.width(), Size.height(), 0, {}}))
        << "taken";
    EXPECT_EQ(View()->Bitmap(), Direct(File, Size));
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(DrawnAhead, APhotoChangedOnDiskAfterItWasDrawnAheadIsDrawnAgain) {
  StepToTwoOfASize();
  const QString File = Next();
  // The old pixels must be ready before the file is rewritten, or the step would have no outdated
  // view to reject.
  ASSERT_TRUE(ReadyAhead(File));
  // Same size, new pixels; a second later so no file system can miss the change.
  QThread::msleep(1100);
  QImage Red(320, 240, QImage::Format_RGB32);
  Red.fill(Qt::red);
  WriteJpeg(File, Red);
  Click("Button5");
  EXPECT_EQ(View()->Bitmap(), Direct(File, QSize(320, 240)));
  // Checks the new colour without relying on Direct. JPEG is lossy, so red is asked to be above
  // 240 and not exactly 255.
  EXPECT_GT(qRed(View()->Bitmap().pixel(10, 10)), 240);
}

// Photos written moments ago are never drawn ahead, so every step leaves its view to be drawn.
class StepsAheadOfTheView : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    const std::pair<const char *, QColor> Photos[] = {
        {"a.jpg", Qt::red}, {"b.jpg", Qt::blue}, {"c.jpg", Qt::green}, {"d.jpg", Qt::yellow}};
    for (const auto &[Name, Colour] : Photos) {
      // The letter's code makes the heights differ, 597 for a.jpg up to 600 for d.jpg, so a height
      // alone tells which photo is loaded.
      QImage Flat(600, 500 + Name[0], QImage::Format_RGB32);
      Flat.fill(Colour);
      WriteJpeg(PhotoPath(Name), Flat);
    }
    Start(this->Photos.path());
    ASSERT_EQ(TForm_main::FileList().size(), 4);
  }
  // Clicks without settling, so a test can look at the window while its view is still behind.
  void Step() const { Control<QPushButton>("Button5")->click(); }
  static QString Current() { return TForm_main::FileList()[TForm_main::CurIndex()]; }
};

TEST_F(StepsAheadOfTheView, StepsBeforeTheViewCatchesUpAreTakenAtOnceAndTheLastIsDrawn) {
  const QString First = Current();
  const QSize FirstSize = View()->Bitmap().size();
  QStringList Passed;
  for (int N = 0; N < 2; ++N) {
    Step();
    Passed << Current();
    // The working state follows each step; the pixels wait for the event loop.
    EXPECT_EQ(TForm_main::LoadedIndex(), TForm_main::CurIndex());
    EXPECT_EQ(TForm_main::PhotoHeight(), QImage(Current()).height());
    // The view must still hold the first photo at its own size after both steps, which shows that
    // neither was drawn inside the click.
    EXPECT_TRUE(
        View()->Holds({First, TrackBar()->value(), FirstSize.width(), FirstSize.height(), 0, {}}))
        << N;
  }
  Settle();
  const QSize Size = View()->Bitmap().size();
  EXPECT_EQ(Size, QImage(Passed.last()).size());
  EXPECT_TRUE(
      View()->Holds({Passed.last(), TrackBar()->value(), Size.width(), Size.height(), 0, {}}));
  QImage Direct(Size, QImage::Format_RGB32);
  Direct.fill(Qt::white);
  DrawImageFileChecked(Passed.last(), Direct, {0, 0}, {Size.width(), 0}, {0, Size.height()});
  EXPECT_EQ(View()->Bitmap(), Direct);
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

// Settled photos are drawn by the cache's workers while the window takes the next keys.
class StepsOverSettledPhotos : public StepsAheadOfTheView {
protected:
  void SetUp() override {
    StepsAheadOfTheView::SetUp();
    QThread::msleep(2100);
  }
};

TEST_F(StepsOverSettledPhotos, TheLastStepsPhotoIsShownAsIfDrawnNow) {
  for (int Round = 0; Round < 3; ++Round) {
    // Rounds take one, two and three steps. That makes six over four photos, so the run also
    // passes the end of the list.
    for (int N = 0; N <= Round; ++N) {
      Step();
      EXPECT_EQ(TForm_main::LoadedIndex(), TForm_main::CurIndex());
    }
    Settle();
    const QString Last = Current();
    const QSize Size = View()->Bitmap().size();
    EXPECT_EQ(Size, QImage(Last).size()) << Round;
    QImage Direct(Size, QImage::Format_RGB32);
    Direct.fill(Qt::white);
    DrawImageFileChecked(Last, Direct, {0, 0}, {Size.width(), 0}, {0, Size.height()});
    EXPECT_EQ(View()->Bitmap(), Direct) << Round;
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(StepsAheadOfTheView, ClosingWhileTheViewWaitsLeavesNothingBehind) {
  const struct {
    const char *What;
    int SettleMs; // photos older than two seconds are drawn by the cache's workers
  } Cases[] = {{"drawn by the window", 0}, {"drawn by a worker", 2100}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    Start(Photos.path());
    // One wait serves all rounds of a case, since the files are written once in SetUp and
    // reopening does not make them newer.
    QThread::msleep(C.SettleMs);
    for (int Round = 0; Round < 3; ++Round) {
      Step();
      // Without a view still waiting, the close below would test nothing.
      ASSERT_TRUE(Form->ViewBehind());
      Form->close();
      EXPECT_TRUE(TForm_main::FileList().isEmpty());
      EXPECT_EQ(TForm_main::CurIndex(), -1);
      EXPECT_EQ(TForm_main::LoadedIndex(), -2);
      EXPECT_FALSE(Form->ViewBehind());
      // Whatever a worker still finishes is not wanted by anyone now.
      QTest::qWait(300);
      QCoreApplication::sendPostedEvents();
      EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join(u'\n').toStdString();
      Start(Photos.path());
    }
  }
}

TEST_F(StepsAheadOfTheView, ABrokenPhotoIsReportedByTheStepThatReachesIt) {
  // The second step from the start reaches index 2, so the first step must stay silent and the
  // second must report.
  const QString Broken = TForm_main::FileList()[2];
  QFile File(Broken);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  File.write("not a photo");
  File.close();
  Step();
  EXPECT_TRUE(ErrorTexts().isEmpty());
  Step();
  EXPECT_EQ(ErrorTexts().size(), 1) << "at once, though the view had not caught up";
  Settle();
  EXPECT_EQ(ErrorTexts().size(), 1) << "and once";
  Step();
  Settle();
  EXPECT_EQ(ErrorTexts().size(), 1);
  const QString Last = TForm_main::FileList()[3];
  const QSize Size = View()->Bitmap().size();
  // The step after the broken photo must bring the view back to a good one.
  EXPECT_TRUE(View()->Holds({Last, TrackBar()->value(), Size.width(), Size.height(), 0, {}}));
}

TEST_F(StepsAheadOfTheView, ASaveRightAfterAStepCutsTheNewPhoto) {
  Step();
  const QString Stepped = Current();
  // The flat colours lie far apart, so a cut from the photo still on view would miss this one by
  // much more than the 8 levels allowed for JPEG loss.
  const QRgb Colour = QImage(Stepped).pixel(300, 250);
  SaveName = Other.filePath("cut.jpg");
  Control<QPushButton>("Button3")->click(); // before the view caught up
  const QImage Cut = ReadJpeg(SaveName);
  ASSERT_FALSE(Cut.isNull());
  const QRgb Middle = Cut.pixel(Cut.width() / 2, Cut.height() / 2);
  EXPECT_NEAR(qRed(Middle), qRed(Colour), 8);
  EXPECT_NEAR(qGreen(Middle), qGreen(Colour), 8);
  EXPECT_NEAR(qBlue(Middle), qBlue(Colour), 8);
  Settle();
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

} // namespace
