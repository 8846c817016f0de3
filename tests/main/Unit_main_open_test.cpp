// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "SafeSaveSupport.h"
#include "jpegfixtures.h"

#include <QCheckBox>
#include <QImageReader>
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
  static void WriteBytes(const QString &Path, const QByteArray &Data) {
    ASSERT_TRUE(test::WriteFile(Path, Data));
  }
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

TEST_F(OpenFromOutside, ARefusedDropSaysWhyInTheStatusLine) {
  Start(Photos.path());
  const QString Before = Shown();
  QFile(Other.filePath("notes.txt")).open(QIODevice::WriteOnly);
  QImage(8, 8, QImage::Format_RGB32).save(Other.filePath("pic.png"));
  const struct {
    QString Path;
    QString Status;
  } Cases[] = {
      {Other.filePath("notes.txt"), QStringLiteral("只能打开文件夹或 .jpg 照片")},
      {Other.filePath("pic.png"), QStringLiteral("只能打开文件夹或 .jpg 照片")},
      {Other.filePath("gone.jpg"), QStringLiteral("找不到 ") + Other.filePath("gone.jpg")},
  };
  for (const auto &C : Cases) {
    EXPECT_FALSE(Drop(C.Path)) << C.Path.toStdString();
    EXPECT_EQ(Status(), C.Status);
    EXPECT_EQ(Shown(), Before) << "the photo shown stays";
  }
  EXPECT_TRUE(Drop(Other.path()));
  EXPECT_EQ(Shown(), Other.filePath("elsewhere.jpg"));
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(OpenFromOutside, AFolderWithoutPhotosSaysHowToChooseOne) {
  QTemporaryDir Empty;
  Start(Empty.path());
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
  EXPECT_TRUE(Status().contains(QStringLiteral("Ctrl+O"))) << Status().toStdString();
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(OpenFromOutside, AFolderThatCannotBeReadSaysSo) {
  if (!RunningAsNobody()) {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root to switch users";
    }
    // Root reads every folder, so the window opens it as nobody.
    const QString Locked = Other.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(Locked));
    WriteJpeg(Locked + QStringLiteral("/a.jpg"), Pattern(30, 20));
    ASSERT_EQ(chmod(QFile::encodeName(Locked).constData(), 0700), 0);
    RunAsNobody(Other.path());
    return;
  }
  const QString Locked = qEnvironmentVariable(AsNobodyVariable) + QStringLiteral("/locked");
  Start(Locked);
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
  EXPECT_EQ(Status(), QStringLiteral("不能读取文件夹 %1/").arg(Locked))
      << "the folder as 目录 shows it";
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

} // namespace

namespace {

TEST_F(OpenFromOutside, APhoneShotIsShownAsStoredOrTurnedByItsTag) {
  QImage Stored = Pattern(90, 60);
  WriteBytes(Other.filePath("phone.jpg"),
             test::WithOrientation(test::EncodeJpeg(Stored, test::TJpegKind::Baseline), 6));
  Start(Other.path());
  const auto Shown = [this] {
    return TForm_main::FileList().value(TForm_main::CurIndex()).endsWith("phone.jpg");
  };
  while (!Shown()) {
    Click("Button5");
  }
  EXPECT_EQ(View()->Bitmap().size(), QSize(90, 60)) << "drawn as stored by default";
  EXPECT_TRUE(Status().contains(QStringLiteral("向右转 90°"))) << Status().toStdString();

  QCheckBox *Turn = Control<QCheckBox>("CheckBox2");
  EXPECT_EQ(Turn->text(), QStringLiteral("按拍摄方向显示"));
  Turn->setChecked(true);
  EXPECT_EQ(View()->Bitmap().size(), QSize(60, 90));
  EXPECT_EQ(TForm_main::PhotoWidth(), 60);
  QImageReader Viewer(Other.filePath("phone.jpg"));
  Viewer.setAutoTransform(true);
  const QImage Expected = Viewer.read().convertToFormat(QImage::Format_RGB32);
  EXPECT_LT(MeanDifference(View()->Bitmap(), Expected), 6.0) << "as a viewer shows it";
  EXPECT_TRUE(Status().startsWith(QStringLiteral("已按拍摄方向显示")));

  Edit("Edit2")->setText("40");
  Edit("Edit3")->setText("50");
  Click("Button2");
  EXPECT_LT(MeanDifference(ReadJpeg(Other.filePath("phone.jpg")), Expected.copy(0, 0, 40, 50)), 6.0)
      << "the crop is of the turned view";
  Turn->setChecked(false);
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

} // namespace
