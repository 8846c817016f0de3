#include "MainWindowFixture.h"

#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

using namespace quadrel;
using namespace quadrel::test;

namespace {

class OpenFromOutside : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
      WriteJpeg(PhotoPath(Name), Pattern(60, 40));
    }
    WriteJpeg(Other.filePath("elsewhere.jpg"), Pattern(30, 20));
  }
  void StartOn(const QString &Path) {
    Form = std::make_unique<TForm_main>(TMainDialogs{}, Other.path(), nullptr, Path);
  }
  QString Shown() const { return TForm_main::FileList().value(TForm_main::CurIndex()); }
  QString Status() const { return Control<QStatusBar>("StatusBar1")->currentMessage(); }
  // Answers whether the window took the drop.
  bool Drop(const QString &Path) {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Path)});
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &Enter);
    if (!Enter.isAccepted()) {
      return false;
    }
    QDropEvent Dropped(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &Dropped);
    return Dropped.isAccepted();
  }
};

TEST_F(OpenFromOutside, AFolderOrAPhotoGivenAtStartUp) {
  StartOn(Photos.path());
  EXPECT_EQ(Edit("Edit1")->text(), Photos.path());
  EXPECT_EQ(TForm_main::FileList().size(), 3);
  EXPECT_EQ(TForm_main::CurIndex(), 0);
  Form.reset();

  for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
    SCOPED_TRACE(Name);
    StartOn(PhotoPath(Name));
    EXPECT_EQ(TForm_main::FileList().size(), 3);
    EXPECT_EQ(Shown(), PhotoPath(Name));
    EXPECT_EQ(View()->Bitmap().size(), QSize(60, 40));
    Form.reset();
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());

  StartOn(Photos.filePath("missing.jpg"));
  EXPECT_EQ(ErrorTexts(),
            QStringList{QStringLiteral("不能打开文件 ") + Photos.filePath("missing.jpg")});
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
}

TEST_F(OpenFromOutside, DroppingAFolderOrAPhoto) {
  Start(Other.path());
  EXPECT_TRUE(Drop(Photos.path()));
  EXPECT_EQ(TForm_main::FileList().size(), 3);
  EXPECT_TRUE(Drop(PhotoPath("b.jpg")));
  EXPECT_EQ(Shown(), PhotoPath("b.jpg"));
  QFile(Other.filePath("notes.txt")).open(QIODevice::WriteOnly);
  EXPECT_FALSE(Drop(Other.filePath("notes.txt")));
  EXPECT_EQ(Shown(), PhotoPath("b.jpg")) << "nothing else is taken";
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(OpenFromOutside, AFolderWithoutPhotosSaysHowToChooseOne) {
  QTemporaryDir Empty;
  Start(Empty.path());
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
  EXPECT_TRUE(Status().contains(QStringLiteral("Ctrl+O"))) << Status().toStdString();
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

} // namespace
