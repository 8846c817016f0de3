#include "MainWindowFixture.h"
#include "kelGDI.h"

#include <QThread>

using namespace quadrel;
using namespace quadrel::test;

namespace {

class DrawnAhead : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
      WriteJpeg(PhotoPath(Name), Pattern(320, 240).mirrored(Name[0] == 'b', Name[0] == 'c'));
    }
    WriteJpeg(PhotoPath("other size.jpg"), Pattern(100, 100));
    // Files changed moments ago are not kept: a rewrite within the same tick of a file system's
    // clock could not be told from them.
    QThread::msleep(2100);
    Start(Photos.path());
  }
  QString Next() const {
    const QStringList &Files = TForm_main::FileList();
    return Files[(TForm_main::CurIndex() + 1) % Files.size()];
  }
  // Only neighbours of the shown photo's size are drawn ahead.
  void StepToTwoOfASize() {
    while (Next().endsWith("other size.jpg") ||
           TForm_main::FileList()[TForm_main::CurIndex()].endsWith("other size.jpg")) {
      Click("Button5");
    }
  }
  bool ReadyAhead(const QString &File) const {
    const QSize Size = View()->Bitmap().size();
    return QTest::qWaitFor(
        [&] { return Form->ViewCache().IsReady(File, Size.width(), Size.height()); }, 10000);
  }
  // The view as the window draws it when nothing was drawn ahead.
  static QImage Direct(const QString &File, QSize Size) {
    QImage View(Size, QImage::Format_RGB32);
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
    const QString File = Next();
    ASSERT_TRUE(ReadyAhead(File));
    Click("Button5");
    EXPECT_EQ(TForm_main::FileList()[TForm_main::CurIndex()], File);
    const QSize Size = View()->Bitmap().size();
    EXPECT_FALSE(Form->ViewCache().IsReady(File, Size.width(), Size.height())) << "taken";
    EXPECT_EQ(View()->Bitmap(), Direct(File, Size));
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(DrawnAhead, APhotoChangedOnDiskAfterItWasDrawnAheadIsDrawnAgain) {
  StepToTwoOfASize();
  const QString File = Next();
  ASSERT_TRUE(ReadyAhead(File));
  // Same size, new pixels; a second later so no file system can miss the change.
  QThread::msleep(1100);
  QImage Red(320, 240, QImage::Format_RGB32);
  Red.fill(Qt::red);
  WriteJpeg(File, Red);
  Click("Button5");
  EXPECT_EQ(View()->Bitmap(), Direct(File, QSize(320, 240)));
  EXPECT_GT(qRed(View()->Bitmap().pixel(10, 10)), 240);
}

} // namespace
