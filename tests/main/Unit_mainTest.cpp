// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckDialog.h"
#include "DecimalSpinEdit.h"
#include "HyperLabel.h"
#include "MainWindowFixture.h"
#include "PhotoView.h"
#include "Unit1.h"
#include "kelGDI.h"
#include "kelTranslations.h"
#include "kelvideo.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QTranslator>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Covers the main window's everyday work: listing a folder, stepping, zooming, moving the frame,
// saving, and taking a photo by camera. Tests write files, call Start(), act through named
// controls or mouse events, and then read the window's static state (FileList, CurIndex,
// LoadedIndex, PhotoWidth) along with the view, the boxes and the saved JPEGs. Zoom changes are
// drawn with a delay, so tests that set the track bar directly call Settle() before looking at the
// bitmap. The frame starts as 160 x 200 at the origin, and many expected numbers derive from that.
// The last test needs no window and checks Qt's own dialogs.
TEST_F(MainWindow, StartsEmptyInAFolderWithoutPhotos) {
  // Opening for writing creates the file; it is there to show that other file types are passed
  // over.
  QFile(PhotoPath("notes.txt")).open(QIODevice::WriteOnly);
  Start(Photos.path());
  EXPECT_EQ(Edit("Edit1")->text(), Photos.path() + "/");
  EXPECT_TRUE(Edit("Edit1")->isReadOnly());
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
  EXPECT_EQ(TForm_main::CurIndex(), -1);
  // With nothing listed or loaded the two indexes differ, -1 against -2, so they do not look like
  // a current photo that is already loaded.
  EXPECT_EQ(TForm_main::LoadedIndex(), -2);
  EXPECT_EQ(TForm_main::PhotoWidth(), 1);
  const TSelectFrame F = Frame();
  EXPECT_TRUE(F.Active);
  // Point 4 is the corner opposite point 0, so for a frame at the origin it equals the frame's
  // size.
  EXPECT_EQ(F.Points[4], (TPoint{160, 200}));
  EXPECT_TRUE(View()->Bitmap().isNull());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(MainWindow, ControlsCarryTheirCaptionsHintsAndDefaults) {
  Start(Photos.path());
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("岚石证件照片处理工具"));
  EXPECT_EQ(Form->size(), QSize(936, 605));
  const struct {
    const char *Name;
    QString Caption;
    QString Hint;
  } Buttons[] = {
      {"Button1", "...", QStringLiteral("选择要处理的文件夹 (Ctrl+O)")},
      {"Button6", QStringLiteral("拍照"), QStringLiteral("通过摄像头获得照片")},
      {"Button4", "<", QStringLiteral("上一张 (PageUp)")},
      {"Button5", ">", QStringLiteral("下一张 (PageDown)")},
      {"Button2", QStringLiteral("保存"), QStringLiteral("保存（覆盖原来文件） (Ctrl+S)")},
      {"Button3", QStringLiteral("另存为"), QStringLiteral("把图片另存为 (Ctrl+Shift+S)")},
      {"Button7", QStringLiteral("自动定位"),
       QStringLiteral("找到人脸，按所选规格放好缩放比例和取景框 (F)")},
      {"Button8", QStringLiteral("撤销"),
       QStringLiteral("撤销上一次保存，从回收站取回原照片 (Ctrl+Z)")},
  };
  for (const auto &B : Buttons) {
    SCOPED_TRACE(B.Name);
    EXPECT_EQ(Control<QPushButton>(B.Name)->text(), B.Caption);
    EXPECT_EQ(Control<QPushButton>(B.Name)->toolTip(), B.Hint);
  }
  EXPECT_EQ(Edit("Edit2")->text(), "160");
  EXPECT_EQ(Edit("Edit3")->text(), "200");
  EXPECT_EQ(Edit("Edit4")->text(), "100");
  EXPECT_EQ(Spin()->Text(), "100");
  EXPECT_EQ(TrackBar()->minimum(), 0);
  EXPECT_EQ(TrackBar()->maximum(), 100);
  EXPECT_EQ(TrackBar()->value(), 100);
  EXPECT_EQ(TrackBar()->tickPosition(), QSlider::TicksBelow);
  EXPECT_EQ(TrackBar()->tickInterval(), 1);
  for (const char *Name : {"HyperLabel1", "HyperLabel2"}) {
    // Compared as URLs, so that the way the text is written does not matter.
    EXPECT_EQ(QUrl(Control<THyperLabel>(Name)->URL()), AboutPageUrl()) << Name;
  }
}

// Takes the size fields to the ends of the int range and through drag, paint and save. The far
// edge is position plus size, and 20 + 2147483647 no longer fits an int, so each of these steps
// has to cope with such sizes.
TEST_F(MainWindow, HugeSizesNeitherCrashNorAllocate) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(64, 64));
  Start(Photos.path());
  Form->show();
  for (const char *Text : {"2147483647", "-2147483648", "0"}) {
    SCOPED_TRACE(Text);
    Edit("Edit2")->setText(Text);
    Edit("Edit3")->setText(Text);
    Drag(QPoint(10, 10), QPoint(30, 30));
    // Grabbing forces a paint with the extreme frame, which merely showing the window might put
    // off.
    Form->grab();
    // Clears whatever typing raised, so that the save's single refusal can be counted.
    Boxes.clear();
    Click("Button2");
    ASSERT_EQ(ErrorTexts().size(), 1);
    EXPECT_TRUE(ErrorTexts()[0].contains("16384"));
  }
  // The photo keeps its own 64 x 64 size, so none of the three saves wrote to it.
  EXPECT_EQ(ReadJpeg(PhotoPath("p.jpg")).size(), QSize(64, 64));
}

TEST_F(MainWindow, ShowsTheFirstPhotoAtItsOwnSize) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(320, 240));
  Start(Photos.path());
  ASSERT_EQ(TForm_main::FileList(), QStringList{PhotoPath("a.jpg")});
  EXPECT_EQ(TForm_main::CurIndex(), 0);
  EXPECT_EQ(TForm_main::LoadedIndex(), 0);
  EXPECT_EQ(TForm_main::PhotoWidth(), 320);
  EXPECT_EQ(TForm_main::PhotoHeight(), 240);
  EXPECT_EQ(View()->Bitmap().size(), QSize(320, 240));
  EXPECT_EQ(View()->size(), QSize(320, 240));
  ASSERT_TRUE(View()->ShownFrame().has_value());
  // The frame on show reaches from the origin to (160, 200) whatever the size of the photo.
  EXPECT_EQ(View()->ShownFrame()->Points[4], (TPoint{160, 200}));
}

TEST_F(MainWindow, StepsWrapAroundBothWays) {
  for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
    WriteJpeg(PhotoPath(Name), Pattern(16, 16));
  }
  Start(Photos.path());
  ASSERT_EQ(TForm_main::FileList().size(), 3);
  // From index 0, the third step forward goes from 2 to 0 and the first step back from 0 to 2, so
  // both ends are crossed.
  const struct {
    const char *Button;
    int Expected;
  } Steps[] = {{"Button5", 1}, {"Button5", 2}, {"Button5", 0}, {"Button4", 2}, {"Button4", 1}};
  for (const auto &Step : Steps) {
    Click(Step.Button);
    EXPECT_EQ(TForm_main::CurIndex(), Step.Expected) << Step.Button;
    // The loaded index has to follow at once, or the caption and the picture would speak of
    // different photos.
    EXPECT_EQ(TForm_main::LoadedIndex(), Step.Expected);
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(MainWindow, StepsDoNothingWithAnEmptyList) {
  Start(Photos.path());
  Click("Button5");
  Click("Button4");
  EXPECT_EQ(TForm_main::CurIndex(), -1);
  EXPECT_TRUE(Boxes.empty());
}

// Three choices in a row: a cancelled one changes nothing, a folder with a photo replaces list and
// view, and an empty folder clears the list.
TEST_F(MainWindow, FolderChoiceReplacesTheList) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(40, 30));
  WriteJpeg(Other.filePath("b.JPG"), Pattern(50, 70));
  Start(Photos.path());

  ChosenFolder.clear(); // cancelled
  Click("Button1");
  EXPECT_EQ(Edit("Edit1")->text(), Photos.path() + "/");
  EXPECT_EQ(TForm_main::FileList(), QStringList{PhotoPath("a.jpg")});

  ChosenFolder = Other.path();
  Click("Button1");
  EXPECT_EQ(Edit("Edit1")->text(), Other.path());
  // The upper-case extension is accepted and kept as it is.
  EXPECT_EQ(TForm_main::FileList(), QStringList{Other.filePath("b.JPG")});
  EXPECT_EQ(TForm_main::CurIndex(), 0);
  EXPECT_EQ(View()->Bitmap().size(), QSize(50, 70));

  QTemporaryDir Empty;
  ChosenFolder = Empty.path();
  Click("Button1");
  EXPECT_TRUE(TForm_main::FileList().isEmpty());
  EXPECT_EQ(TForm_main::CurIndex(), -1);
  EXPECT_EQ(TForm_main::LoadedIndex(), -2);
  EXPECT_EQ(View()->Bitmap().size(), QSize(50, 70)) << "the last photo stays in view";
}

// The cases of 50 % tell the rounding rules apart. 3 gives 1.5 and 7 gives 3.5, which go up to 2
// and 4, while 5 gives 2.5 and goes down to 2; rounding halves up would make it 3.
TEST_F(MainWindow, ZoomSizesRoundHalfToEven) {
  const struct {
    int Width, Height, Zoom, ViewWidth, ViewHeight;
  } Cases[] = {
      {640, 480, 25, 160, 120}, {3, 3, 50, 2, 2},    {5, 5, 50, 2, 2},
      {7, 7, 50, 4, 4},         {640, 480, 0, 0, 0}, {640, 480, 100, 640, 480},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " at " << C.Zoom);
    QTemporaryDir Folder;
    WriteJpeg(Folder.filePath("p.jpg"), Pattern(C.Width, C.Height));
    Start(Folder.path());
    SetZoom(C.Zoom);
    EXPECT_EQ(View()->Bitmap().width(), C.ViewWidth);
    EXPECT_EQ(View()->Bitmap().height(), C.ViewHeight);
    EXPECT_EQ(Spin()->Text(), QString::number(C.Zoom));
    // The window goes before its folder, which is deleted at the end of this round.
    Form.reset();
  }
}

TEST_F(MainWindow, SpinEditAndTrackBarFollowEachOther) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(200, 100));
  Start(Photos.path());
  QSignalSpy Zooms(TrackBar(), &QSlider::valueChanged);
  QLineEdit *Text = Spin()->Editor();

  // With the text selected, the first key replaces it and is not added to the old 100.
  Text->selectAll();
  QTest::keyClicks(Text, "150");
  // Each key moves the track bar: 1, then 15, then 150, which is held at the maximum of 100 and
  // written back to the field.
  ASSERT_EQ(Zooms.size(), 3);
  EXPECT_EQ(Zooms[0][0].toInt(), 1);
  EXPECT_EQ(Zooms[1][0].toInt(), 15);
  EXPECT_EQ(Zooms[2][0].toInt(), 100);
  EXPECT_EQ(Text->text(), "100");
  Settle();
  EXPECT_EQ(View()->Bitmap().size(), QSize(200, 100));

  Text->clear();
  // An emptied field counts as 0 and is filled in as "0", so the two controls do not drift apart.
  EXPECT_EQ(TrackBar()->value(), 0);
  EXPECT_EQ(Text->text(), "0");
  Settle();
  EXPECT_EQ(View()->Bitmap().size(), QSize(0, 0));

  QTest::keyClick(Text, Qt::Key_Up);
  EXPECT_EQ(TrackBar()->value(), 1);
  SetZoom(50);
  EXPECT_EQ(Text->text(), "50");
  EXPECT_EQ(View()->Bitmap().size(), QSize(100, 50));
  EXPECT_TRUE(Boxes.empty());
}

// A move of the track bar resizes the view right away but leaves the drawing for later, so a fast
// drag costs one render and not one per position. The test looks at the state in between for three
// positions, then at the final picture.
TEST_F(MainWindow, ZoomPositionsResizeTheViewAtOnceAndOnlyTheLastIsDrawn) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(400, 300));
  Start(Photos.path());
  const QString Photo = TForm_main::FileList()[0];
  for (const int Zoom : {90, 80, 70}) {
    TrackBar()->setValue(Zoom);
    // These products divide by 100 without a remainder, so rounding plays no part: 90 % gives 360
    // x 270.
    const QSize Size(400 * Zoom / 100, 300 * Zoom / 100);
    EXPECT_EQ(View()->size(), Size) << "the scroll range follows at once";
    EXPECT_TRUE(View()->Holds({Photo, 100, 400, 300, 0, {}})) << "nothing drawn yet at " << Zoom;
    // Until then the view shows the pixels in hand, stretched: the corners stay in the corners.
    const QImage Shown = View()->grab().toImage();
    ASSERT_EQ(Shown.size(), Size);
    for (const QPoint Corner : {QPoint(2, 2), QPoint(Size.width() - 3, Size.height() - 3)}) {
      // Maps a view pixel back to the old bitmap. At 80 % the view is 320 wide, so x = 317 comes
      // from 317 * 400 / 320 = 396.
      const QPoint Source(Corner.x() * 400 / Size.width(), Corner.y() * 300 / Size.height());
      const QRgb A = Shown.pixel(Corner);
      const QRgb B = View()->Bitmap().pixel(Source);
      // Stretching blends neighbouring pixels, so the colours only have to be close.
      EXPECT_NEAR(qRed(A), qRed(B), 12) << Zoom;
      EXPECT_NEAR(qGreen(A), qGreen(B), 12) << Zoom;
    }
  }
  Settle();
  // The reference is 70 % of 400 x 300, drawn straight from the file into a white image. Being
  // equal to it shows that nothing of the stretched stages got into the final bitmap.
  QImage Direct(280, 210, QImage::Format_RGB32);
  Direct.fill(Qt::white);
  // The three points say where the photo's upper left, upper right and lower left corners go.
  DrawImageFileChecked(Photo, Direct, {0, 0}, {280, 0}, {0, 210});
  EXPECT_EQ(View()->Bitmap(), Direct);
  EXPECT_EQ(View()->size(), QSize(280, 210));
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(MainWindow, ZoomingInOnACachedSizeFillsTheWholeView) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(100, 100));
  Start(Photos.path());
  SetZoom(10);
  // Going back up from 10 x 10 must draw the full 100 x 100 again; pixels left from the small size
  // would raise the difference.
  SetZoom(100);
  const QImage Expected = ReadJpeg(PhotoPath("a.jpg"));
  EXPECT_LT(MeanDifference(View()->Bitmap(), Expected), 2.0);
}

// Compares the saved file with the pixels under the frame. At zoom 50 the photo is 400 x 300 in
// view, so the frame at (30, 20) still lies wholly inside it.
TEST_F(MainWindow, SaveWritesTheFramedPixels) {
  const QImage Photo = Pattern(800, 600);
  for (int Zoom : {100, 50}) {
    SCOPED_TRACE(Zoom);
    QTemporaryDir Folder;
    WriteJpeg(Folder.filePath("p.jpg"), Photo);
    Start(Folder.path());
    SetZoom(Zoom);
    Drag(QPoint(10, 10), QPoint(40, 30)); // frame now at (30, 20)
    ASSERT_EQ(Frame().Left, 30);
    ASSERT_EQ(Frame().Top, 20);
    // Copied before the save, since afterwards the file and the view hold other content.
    const QImage Expected = View()->Bitmap().copy(30, 20, 160, 200);
    Click("Button2");
    ASSERT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join("\n").toStdString();
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().Caption, QStringLiteral("提示"));
    EXPECT_EQ(Boxes.back().Text, QStringLiteral("保存完毕"));
    const QImage Saved = ReadJpeg(Folder.filePath("p.jpg"));
    ASSERT_EQ(Saved.size(), QSize(160, 200));
    // Within JPEG error of the framed pixels, and clearly closer to them than to a neighbour.
    const double Error = MeanDifference(Saved, Expected);
    EXPECT_LT(Error, 4.0);
    // A fixed limit alone might let a small shift pass on a smooth picture. The crop taken 4
    // pixels further on must differ at least twice as much.
    EXPECT_LT(Error * 2, MeanDifference(Saved, View()->Bitmap().copy(34, 24, 160, 200)));
    EXPECT_TRUE(View()->ShownFrame().has_value()) << "the frame is shown again";
    EXPECT_EQ(TForm_main::FileList().size(), 1);
    // The rewritten file is shown at its own size from the next render on.
    Click("Button5");
    EXPECT_EQ(TForm_main::PhotoWidth(), 160);
    Form.reset();
    Boxes.clear();
  }
}

TEST_F(MainWindow, SaveLeavesWhiteWhereTheFrameLiesOffThePhoto) {
  WriteJpeg(PhotoPath("p.jpg"), QImage(100, 100, QImage::Format_RGB32));
  Start(Photos.path());
  Click("Button2");
  const QImage Saved = ReadJpeg(PhotoPath("p.jpg"));
  ASSERT_EQ(Saved.size(), QSize(160, 200));
  // The photo covers only 100 x 100 of the frame, so (150, 190) lies outside it. The limit allows
  // for JPEG loss in the white.
  EXPECT_GT(qGray(Saved.pixel(150, 190)), 245);
}

// photo1.jpeg does not count as having the extension and gets .jpg on top, while a.jpg.bak is kept
// although it ends differently. Upper case is respected.
TEST_F(MainWindow, SaveAsNamesGetTheJpegExtension) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(200, 200));
  Start(Photos.path());
  const struct {
    const char *Chosen;
    const char *Written;
  } Cases[] = {{"photo1", "photo1.jpg"},
               {"photo1.JPG", "photo1.JPG"},
               {"photo1.jpeg", "photo1.jpeg.jpg"},
               {"a.jpg.bak", "a.jpg.bak"}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Chosen);
    SaveName = Other.filePath(C.Chosen);
    Click("Button3");
    EXPECT_TRUE(QFile::exists(Other.filePath(C.Written)));
    EXPECT_EQ(ReadJpeg(Other.filePath(C.Written)).size(), QSize(160, 200));
    EXPECT_EQ(Boxes.back().Text, QStringLiteral("保存完毕"));
  }
  // In the last round the dialog was offered the name chosen in the round before, without the .jpg
  // added on writing.
  EXPECT_EQ(OfferedSaveName, Other.filePath("photo1.jpeg")) << "the last name is offered again";
  EXPECT_TRUE(ErrorTexts().isEmpty());
  EXPECT_EQ(ReadJpeg(PhotoPath("p.jpg")).size(), QSize(200, 200)) << "the photo is untouched";
}

// Save As onto the photo on show has to end like Save: the view drops the old 300 x 300 picture
// and shows the crop exactly as the new file decodes.
TEST_F(MainWindow, SavingOverTheCurrentPhotoShowsItAsItNowIs) {
  for (const char *Button : {"Button2", "Button3"}) {
    SCOPED_TRACE(Button);
    WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
    Start(Photos.path());
    SaveName = PhotoPath("p.jpg");
    Click(Button);
    EXPECT_EQ(View()->Bitmap().size(), QSize(160, 200));
    EXPECT_EQ(View()->Bitmap(), ReadJpeg(PhotoPath("p.jpg")));
    EXPECT_TRUE(View()->ShownFrame().has_value());
    Form.reset();
  }
}

TEST_F(MainWindow, SaveAsCancelledWritesNothing) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(200, 200));
  Start(Photos.path());
  // SaveName is still empty, which stands for a cancelled dialog.
  Click("Button3");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(QDir(Other.path()).entryList(QDir::Files), QStringList());
}

TEST_F(MainWindow, SizeFieldsResizeTheFrameInPlace) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  // The movement counts and not the position, so the frame goes from the origin to (10, 20).
  Drag(QPoint(5, 5), QPoint(15, 25));
  Edit("Edit2")->setText("120");
  TSelectFrame F = Frame();
  EXPECT_EQ(F.Left, 10);
  EXPECT_EQ(F.Top, 20);
  // The corner is position plus size: 10 + 120 and 20 + 200. A new width leaves the upper left
  // corner where it was.
  EXPECT_EQ(F.Points[4], (TPoint{130, 220}));

  // Bad text is reported as soon as it is typed, and the last good size stays in force.
  Edit("Edit2")->setText("12x");
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("'12x' 不是一个有效的整形值")});
  EXPECT_EQ(Frame().Points[4], (TPoint{130, 220})) << "the frame keeps its size";
  Edit("Edit2")->setText("120");
  Click("Button2");
  EXPECT_EQ(ReadJpeg(PhotoPath("p.jpg")).size(), QSize(120, 200));
}

TEST_F(MainWindow, ASizeWithABlankIsNoIntegerToSaveTheBatchOrTheBackground) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  // The leading blank is the point: a lenient parser would read 300 here, so this shows that the
  // strict rule holds for typing, saving, the background and the batch alike.
  Edit("Edit3")->setText(" 300");
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("' 300' 不是一个有效的整形值")});

  Boxes.clear();
  Click("Button2");
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("' 300' 不是一个有效的整形值")});

  // 蓝色: no matte is asked for a size that is not one.
  auto *Colours = Control<QComboBox>("ComboBox2");
  Colours->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which stands for a user's choice, so it is sent by
  // hand.
  Q_EMIT Colours->activated(2);
  Settle();
  EXPECT_NE(Status(), QStringLiteral("正在换底色…"));

  // The batch takes the preset's own size, as for any text that is not a size.
  int BatchHeight = 0;
  // Button9 opens a dialog that holds up the click until it closes. The timer is set beforehand
  // and fires in the dialog's event loop, where it reads the height and closes the dialog.
  // BatchHeight stays 0 if no dialog is found, so the check below fails.
  QTimer::singleShot(0, Form.get(), [&] {
    if (auto *Dialog = Form->findChild<QDialog *>(QStringLiteral("BatchDialog"))) {
      BatchHeight = Dialog->findChild<QSpinBox *>(QStringLiteral("HeightBox"))->value();
      Dialog->done(QDialog::Rejected);
    }
  });
  Click("Button9");
  // The preset's height is 200; a 300 here would mean that the text with the blank was accepted.
  EXPECT_EQ(BatchHeight, 200);
}

// Each round starts a new window, so only the one field under test is wrong. The cases are a
// quality that is no number, a width below 1 and a height above 16384.
TEST_F(MainWindow, SaveFailuresWriteNothing) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  const QByteArray Original = [&] {
    QFile File(PhotoPath("p.jpg"));
    File.open(QIODevice::ReadOnly);
    return File.readAll();
  }();
  const struct {
    const char *Field;
    const char *Text;
    QString Message;
    bool FrameShown;
  } Cases[] = {
      {"Edit4", "q", QStringLiteral("'q' 不是一个有效的整形值"), true},
      {"Edit2", "0", QStringLiteral("图片的宽和高必须在 1 到 16384 像素之间"), true},
      {"Edit3", "20000", QStringLiteral("图片的宽和高必须在 1 到 16384 像素之间"), true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    Start(Photos.path());
    Edit(C.Field)->setText(C.Text);
    // Typing a bad size may raise a message already, and only the save's message is meant here.
    Boxes.clear();
    Click("Button2");
    EXPECT_EQ(ErrorTexts(), QStringList{C.Message});
    EXPECT_EQ(View()->ShownFrame().has_value(), C.FrameShown);
    QFile File(PhotoPath("p.jpg"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // Comparing bytes shows that the file was not even rewritten with the same picture.
    EXPECT_EQ(File.readAll(), Original);
    Form.reset();
  }
}

TEST_F(MainWindow, SaveAsWithABadQualityLeavesTheFrameHidden) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  // An empty quality is no number, and the message quotes the empty text.
  Edit("Edit4")->setText("");
  SaveName = Other.filePath("out.jpg");
  Click("Button3");
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("'' 不是一个有效的整形值")});
  EXPECT_FALSE(View()->ShownFrame().has_value());
  EXPECT_FALSE(QFile::exists(Other.filePath("out.jpg")));
  // The zoom has to differ from the current 100 to cause a render, and it is the render that
  // brings the frame back.
  SetZoom(99);
  EXPECT_TRUE(View()->ShownFrame().has_value()) << "the next render shows it again";
}

// Save and Save As answer differently here: the first reports an index error for entry -1 in a
// box, while the second puts a sentence on the status line and opens no dialog.
TEST_F(MainWindow, WithoutAPhotoNothingIsSaved) {
  Start(Photos.path());
  Click("Button2");
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("列表索引越界 (-1)")});
  Boxes.clear();
  SaveName = Other.filePath("blank");
  Click("Button3");
  EXPECT_EQ(Status(), QStringLiteral("没有照片可保存"));
  EXPECT_TRUE(Boxes.empty()) << "no 保存完毕 for nothing saved";
  EXPECT_TRUE(OfferedSaveName.isNull()) << "the dialog never opened";
  EXPECT_EQ(QDir(Other.path()).entryList(QDir::Files), QStringList());
}

TEST_F(MainWindow, SaveAsIntoAFolderThatIsNotThereCannotCreateTheFile) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  // The folder is not created on the way, so the save must fail on creating the file.
  SaveName = Other.filePath("missing/out.jpg");
  Click("Button3");
  ASSERT_EQ(ErrorTexts().size(), 1);
  EXPECT_TRUE(ErrorTexts()[0].startsWith(QStringLiteral("不能创建文件 ")));
  EXPECT_TRUE(ErrorTexts()[0].contains(QStringLiteral("out.jpg")));
  // The error is the only box, so no message of success went with it.
  EXPECT_EQ(Boxes.size(), 1u) << "no info box";
}

// Four entries fail or load in their own way: a.jpg is gone, b.jpg is good, c.jpg is no JPEG and
// d.jpg is empty. Which one comes first is left to the list, so each step decides by name what to
// expect.
TEST_F(MainWindow, BadPhotosFailWhenShownAndSteppingGoesOn) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(30, 20));
  WriteJpeg(PhotoPath("b.jpg"), Pattern(20, 30));
  QFile Garbage(PhotoPath("c.jpg"));
  ASSERT_TRUE(Garbage.open(QIODevice::WriteOnly));
  Garbage.write("this is not a JPEG file at all");
  Garbage.close();
  QFile(PhotoPath("d.jpg")).open(QIODevice::WriteOnly); // zero bytes
  Start(Other.path());
  ChosenFolder = Photos.path();
  Click("Button1");
  ASSERT_TRUE(QFile::remove(PhotoPath("a.jpg"))); // vanished after the scan
  // Step % 4 runs 1, 2, 3, 0, so each entry is visited once by stepping and the one shown first
  // comes last.
  for (int Step = 1; Step <= 4; ++Step) {
    Boxes.clear();
    // Taken before the step, because a photo that fails must leave the view as it was.
    const QSize Before = View()->Bitmap().size();
    Click("Button5");
    ASSERT_EQ(TForm_main::FileList().size(), 4);
    ASSERT_EQ(TForm_main::CurIndex(), Step % 4) << "stepping goes on past a bad photo";
    const QString Shown = TForm_main::FileList()[Step % 4];
    SCOPED_TRACE(Shown.toStdString());
    if (Shown.endsWith("a.jpg")) {
      EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("不能打开文件 ") + Shown});
      EXPECT_EQ(View()->Bitmap().size(), Before) << "the view keeps its picture";
    } else if (Shown.endsWith("c.jpg")) {
      ASSERT_EQ(ErrorTexts().size(), 1);
      EXPECT_TRUE(ErrorTexts()[0].startsWith("JPEG error #"));
      EXPECT_EQ(View()->Bitmap().size(), Before) << "the view keeps its picture";
    } else if (Shown.endsWith("d.jpg")) {
      // A file of zero bytes is no error: it shows as a picture without size.
      EXPECT_TRUE(ErrorTexts().isEmpty());
      EXPECT_EQ(View()->Bitmap().size(), QSize(0, 0));
    } else {
      EXPECT_TRUE(ErrorTexts().isEmpty());
      EXPECT_EQ(View()->Bitmap().size(), QSize(20, 30));
    }
  }
}

TEST_F(MainWindow, ARenderPicksUpAChangedFile) {
  WriteJpeg(PhotoPath("p.jpg"), QImage(Pattern(64, 64)));
  Start(Photos.path());
  // The new picture has the old size, so only its colour can show that the file was read again.
  QImage Red(64, 64, QImage::Format_RGB32);
  Red.fill(Qt::red);
  WriteJpeg(PhotoPath("p.jpg"), Red);
  // With a single photo the step ends on the same index, so an unchanged index must not keep the
  // old pixels.
  Click("Button5");
  EXPECT_GT(qRed(View()->Bitmap().pixel(32, 32)), 240);
  EXPECT_LT(qGreen(View()->Bitmap().pixel(32, 32)), 20);
}

TEST_F(MainWindow, DraggingMovesTheFrameByTheMouseMovement) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(400, 400));
  Start(Photos.path());
  // A press outside the frame still grabs it: it follows the movement, not the press point.
  Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
  // The moves add up: (10, 20) and then (5, 10) take the frame from the origin to (15, 30).
  Mouse(QEvent::MouseMove, QPoint(310, 320), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, QPoint(315, 330), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, QPoint(315, 330), Qt::LeftButton, Qt::NoButton);
  const TSelectFrame F = Frame();
  EXPECT_EQ(F.Left, 15);
  EXPECT_EQ(F.Top, 30);
  ASSERT_TRUE(View()->ShownFrame().has_value());
  // The frame drawn by the view must agree with the one the window stores, which the lines above
  // check.
  EXPECT_EQ(View()->ShownFrame()->Points[0], (TPoint{15, 30}));
  EXPECT_EQ(F.Points[4], (TPoint{175, 230}));
}

// The last four cases sit on the frame's edges. The right edge x = 160 and the top y = 0 count as
// inside; the left edge x = 0 and the bottom y = 200 do not.
TEST_F(MainWindow, CursorShowsWhetherThePointerIsInsideTheFrame) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(400, 400));
  Start(Photos.path());
  const struct {
    QPoint At;
    Qt::CursorShape Shape;
  } Cases[] = {{{80, 100}, Qt::SizeAllCursor},  {{300, 300}, Qt::ArrowCursor},
               {{160, 100}, Qt::SizeAllCursor}, {{0, 100}, Qt::ArrowCursor},
               {{80, 0}, Qt::SizeAllCursor},    {{80, 200}, Qt::ArrowCursor}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.At.x() << "," << C.At.y());
    Mouse(QEvent::MouseMove, C.At, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->cursor().shape(), C.Shape);
  }
}

TEST_F(MainWindow, RightPressRedrawsWithTheStoredFrame) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  // Hides the frame in the view only; the window still holds its own copy, which the right press
  // has to bring back unmoved.
  View()->ShowFrame(std::nullopt);
  Mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
  ASSERT_TRUE(View()->ShownFrame().has_value());
  EXPECT_EQ(View()->ShownFrame()->Points[4], (TPoint{160, 200}));
  EXPECT_EQ(Frame().Left, 0);
}

TEST_F(MainWindow, MouseDoesNothingWithAnEmptyList) {
  Start(Photos.path());
  const Qt::CursorShape Before = View()->cursor().shape();
  Drag(QPoint(10, 10), QPoint(50, 50));
  Mouse(QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Frame().Left, 0);
  EXPECT_EQ(View()->cursor().shape(), Before);
  // No photo means nothing to crop, so no frame is drawn even after a drag.
  EXPECT_FALSE(View()->ShownFrame().has_value());
}

TEST_F(MainWindow, TooLargeAZoomedViewIsRefused) {
  // A header that claims 20000 x 100 pixels: only the size is read before the refusal.
  WriteJpeg(PhotoPath("wide.jpg"), Pattern(20000, 2));
  Start(Photos.path());
  ASSERT_EQ(ErrorTexts().size(), 1);
  EXPECT_TRUE(ErrorTexts()[0].contains("16384"));
  SetZoom(50);
  // Half of 20000 x 2 is 10000 x 1, which is within the limit on a side, so the same file can be
  // shown.
  EXPECT_EQ(View()->Bitmap().size(), QSize(10000, 1));
  // A position that fits, then one that does not, before the view is drawn: the refused one
  // leaves the view at the size of the pixels it shows.
  TrackBar()->setValue(60);
  TrackBar()->setValue(100);
  Settle();
  // One message came at the start and one from the return to 100; the position at 60, which gives
  // 12000, raised none.
  EXPECT_EQ(ErrorTexts().size(), 2);
  EXPECT_EQ(View()->Bitmap().size(), QSize(10000, 1));
  EXPECT_EQ(View()->size(), QSize(10000, 1));
}

// The new file takes the number after the highest one present, goes to the end of the list and
// becomes current. With two photos before, its index is 2.
TEST_F(MainWindow, CameraPhotoBecomesTheNextNumberAndTheCurrentPhoto) {
  WriteJpeg(PhotoPath("1.jpg"), Pattern(64, 48));
  WriteJpeg(PhotoPath("2.jpg"), Pattern(64, 48));
  Start(Photos.path());
  const qsizetype Before = TForm_main::FileList().size();
  // videotestsrc is GStreamer's generated picture, so the test needs no camera and knows the size
  // of the frame, 320 x 240.
  ASSERT_TRUE(ShootWithCamera(QStringLiteral("videotestsrc ! video/x-raw,width=320,height=240")));
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join("\n").toStdString();
  ASSERT_EQ(TForm_main::FileList().size(), Before + 1);
  EXPECT_EQ(TForm_main::FileList().last(), PhotoPath("3.jpg"));
  EXPECT_EQ(TForm_main::CurIndex(), Before);
  EXPECT_EQ(View()->Bitmap().size(), QSize(320, 240));
  EXPECT_EQ(Form->findChild<TForm1 *>(), nullptr) << "the camera window freed itself";
}

TEST(QtDialogs, SpeakChineseOnceTheTranslationsAreLoaded) {
  // Loaded before any dialog is built, as the buttons take their texts when they are made. The
  // pointer owns the translator, and a QTranslator removes itself from the application when
  // destroyed, so other tests are not affected.
  std::unique_ptr<QTranslator> Translator(LoadQtTranslations(*qApp));
  ASSERT_NE(Translator, nullptr) << "qtbase_zh_CN.qm from qt6-translations-l10n";
  const auto Texts = [](const QWidget &Dialog) {
    QStringList Found;
    for (const QAbstractButton *Button : Dialog.findChildren<QAbstractButton *>()) {
      Found << Button->text();
    }
    return Found.join(u' ');
  };
  TCheckDialog Check(nullptr);
  QFileDialog Save(nullptr);
  // A native dialog would have no Qt buttons for Texts to find.
  Save.setOption(QFileDialog::DontUseNativeDialog);
  Save.setAcceptMode(QFileDialog::AcceptSave);
  QColorDialog Colour;
  Colour.setOption(QColorDialog::DontUseNativeDialog);
  // One word of each dialog's buttons is enough: it appears only if that dialog's texts went
  // through the translation. The references are to the local dialogs above, which outlive the
  // table.
  const struct {
    const char *What;
    const QWidget &Dialog;
    QString Word;
  } Cases[] = {{"the check's Close", Check, QStringLiteral("关闭")},
               {"Save As", Save, QStringLiteral("保存")},
               {"the colour picker", Colour, QStringLiteral("取消")}};
  for (const auto &Case : Cases) {
    EXPECT_TRUE(Texts(Case.Dialog).contains(Case.Word))
        << Case.What << ": " << Texts(Case.Dialog).toStdString();
  }
}

} // namespace
