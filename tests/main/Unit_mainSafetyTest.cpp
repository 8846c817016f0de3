// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "jpegfixtures.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <sys/stat.h>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Drives the main window over temporary folders and checks what is shown and what reaches the disk
// when a photo is damaged, deleted, oversized or badly named, or when the crop misses it. Tests
// put their input files in place before Start(), which scans the folder, then press controls by
// object name and read back message boxes, status line and file bytes. SafePhotos points
// XDG_DATA_HOME at a folder of its own, so the files that saves replace land in a trash the Undo
// tests can count. Boxes collects messages until cleared, so it is emptied before a step whose
// messages are judged alone. Loops reset Form before the next round changes files under it.
void WriteBytes(const QString &Path, const QByteArray &Data) {
  QFile File(Path);
  // An ASSERT in a helper returns from the helper only: the test is marked failed but runs on.
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(File.write(Data), Data.size());
}

// A blue-green picture with no red in it, so that any red seen later came from elsewhere.
QImage NoRed(int Width, int Height) {
  QImage Image = Pattern(Width, Height);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const QRgb P = Image.pixel(X, Y);
      // X * Y wraps within a byte, so at (20, 30) it adds 600 % 256 = 88 to blue. Such fine detail
      // costs JPEG many bytes, which leaves a long scan to cut and a file size worth limiting.
      Image.setPixel(X, Y, qRgb(0, qGreen(P), (qBlue(P) + X * Y) % 256));
    }
  }
  return Image;
}

// The limits leave room for JPEG rounding. A solid red 200 x 200 photo still counts 40000, while a
// picture from NoRed counts 0.
int RedPixels(const QImage &Image) {
  int Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y) {
    for (int X = 0; X < Image.width(); ++X) {
      const QRgb P = Image.pixel(X, Y);
      Count += qRed(P) > 200 && qGreen(P) < 60 && qBlue(P) < 60;
    }
  }
  return Count;
}

// Swaps the process-wide data folder for a private one for the length of a test. googletest builds
// a new fixture object per test, so DataHome starts empty each time.
class SafePhotos : public MainWindow {
protected:
  // Each test has a trash of its own, so that counts in it mean something.
  void SetUp() override {
    MainWindow::SetUp();
    ASSERT_TRUE(DataHome.isValid());
    // Read before it is overwritten, as TearDown has no other source for the old value.
    FDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome.path()));
  }
  void TearDown() override {
    // The base class closes down first, while the variable still names this test's trash; only
    // then does the old value return for the tests that follow.
    MainWindow::TearDown();
    qputenv("XDG_DATA_HOME", FDataHome);
  }

  // Hidden and system entries are included so that a temporary file left behind, or a broken link,
  // shows up in a comparison. Sorting by name makes the result comparable with a literal list.
  QStringList Files(const QTemporaryDir &Folder) const {
    return QDir(Folder.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
  }
  // Sub is "files" or "info", the two folders of a freedesktop trash: the first holds the files,
  // the second a record for each.
  QString Trash(const char *Sub) const {
    return DataHome.filePath(QStringLiteral("Trash/")) + QLatin1String(Sub);
  }

  QTemporaryDir DataHome;

private:
  QByteArray FDataHome;
};

// a.jpg is shown first and has the same 200 x 200 size as b.jpg, so leftover pixels would fit the
// new view exactly and only their colour can give them away. A photo that decodes in part is shown
// and saved with white for the rest; one that yields no picture is refused and its file keeps its
// bytes.
TEST_F(SafePhotos, ADamagedPhotoOfTheSameSizeNeverShowsOrSavesTheOneBefore) {
  QImage Red(200, 200, QImage::Format_RGB32);
  Red.fill(Qt::red);
  WriteJpeg(Other.filePath("a.jpg"), Red);
  WriteJpeg(PhotoPath("b.jpg"), NoRed(200, 200));
  const QByteArray Whole = test::ReadFile(PhotoPath("b.jpg"));
  // FF DA is the JPEG marker that starts a scan. With the marker at 600 in a file of 10600 bytes,
  // the first case keeps 600 + 5000 = 5600 bytes and the second keeps 620.
  const qsizetype Scan = Whole.indexOf("\xFF\xDA");
  const struct {
    const char *What;
    QByteArray Data;
    bool Drawn; // partly
  } Cases[] = {
      {"cut in the middle of its scan", Whole.left(Scan + (Whole.size() - Scan) / 2), true},
      {"cut right after its scan header", Whole.left(Scan + 20), false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    // Written anew each round, because the first round's save replaces b.jpg.
    WriteBytes(PhotoPath("b.jpg"), C.Data);
    Start(Other.path());
    // The view has to be full of red here, or finding no red after the switch would prove nothing.
    ASSERT_EQ(RedPixels(View()->Bitmap()), 200 * 200);
    ChosenFolder = Photos.path();
    Boxes.clear();
    Click("Button1");
    EXPECT_EQ(RedPixels(View()->Bitmap()), 0) << "no pixel of a.jpg stays in view";
    // Partial damage is told on the status line and not in an error box, and saving remains
    // possible.
    if (C.Drawn) {
      EXPECT_TRUE(ErrorTexts().isEmpty());
      EXPECT_TRUE(Status().startsWith(QStringLiteral("照片已损坏"))) << Status().toStdString();
      EXPECT_TRUE(Status().endsWith(PhotoPath("b.jpg")));
      Click("Button2");
      EXPECT_EQ(Boxes.back().Text, QStringLiteral("保存完毕"));
      const QImage Saved = ReadJpeg(PhotoPath("b.jpg"));
      EXPECT_EQ(Saved.size(), QSize(160, 200));
      EXPECT_EQ(RedPixels(Saved), 0);
      // A baseline scan runs from top to bottom, so with half of it gone row 195 of 200 has no
      // data. The limit is 245 and not 255 because the saved JPEG is lossy.
      EXPECT_GT(qGray(Saved.pixel(80, 195)), 245) << "white where b.jpg did not decode";
    } else {
      EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("不能打开文件 ") + PhotoPath("b.jpg")});
      Boxes.clear();
      Click("Button2");
      EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("不能打开文件 ") + PhotoPath("b.jpg")});
      // The refused save must leave even a damaged file byte for byte as it was.
      EXPECT_EQ(test::ReadFile(PhotoPath("b.jpg")), C.Data);
    }
    // Also proves that no temporary file stays beside the photo, hidden or not.
    EXPECT_EQ(Files(Photos), QStringList({"b.jpg"}));
    Form.reset();
  }
}

// The file goes after it was listed and drawn. Changing the zoom needs the file again and reports
// the loss at once; at the same zoom the picture is still in view, and the save has to notice by
// itself. In both rounds the save must not bring p.jpg back.
TEST_F(SafePhotos, APhotoDeletedAfterItWasShownIsNeitherShownNorWritten) {
  for (const bool Zoomed : {true, false}) {
    SCOPED_TRACE(Zoomed ? "zoom changed" : "same zoom");
    WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
    Start(Photos.path());
    ASSERT_TRUE(QFile::remove(PhotoPath("p.jpg")));
    Boxes.clear();
    if (Zoomed) {
      SetZoom(80);
      EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("不能打开文件 ") + PhotoPath("p.jpg")});
    }
    // The zoom has already raised the same message in one round, so it is cleared to count the
    // save's own.
    Boxes.clear();
    Click("Button2");
    EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("不能打开文件 ") + PhotoPath("p.jpg")});
    EXPECT_EQ(Files(Photos), QStringList());
    Form.reset();
  }
}

TEST_F(SafePhotos, OnlyRegularFilesAreListed) {
  // Listed first, a FIFO used to block the window before it ever appeared.
  ASSERT_EQ(mkfifo(QFile::encodeName(PhotoPath("0 fifo.jpg")).constData(), 0600), 0);
  // The link leads to a character device whose data never ends, so reading it as a photo would not
  // finish.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), PhotoPath("1 device.jpg")));
  ASSERT_TRUE(QFile::link(PhotoPath("gone.jpg"), PhotoPath("2 dangling.jpg")));
  WriteJpeg(PhotoPath("3 photo.jpg"), Pattern(40, 30));
  ASSERT_TRUE(QFile::link(PhotoPath("3 photo.jpg"), PhotoPath("4 link.jpg")));
  Start(Photos.path());
  QStringList Listed = TForm_main::FileList();
  // Sorted here so that the check is about which names are listed and not about their order.
  Listed.sort();
  // The FIFO and the link to a device are left out. A link to a photo counts as a photo, and a
  // dangling link stays in the list as well.
  EXPECT_EQ(Listed, QStringList({PhotoPath("2 dangling.jpg"), PhotoPath("3 photo.jpg"),
                                 PhotoPath("4 link.jpg")}));
}

// Two of the three names end in .jpg or .JPG and are counted; the .txt one is not, although its
// name is no UTF-8 either. Hence the 2 in the expected notice.
TEST_F(SafePhotos, NamesThatAreNotUtf8AreCounted) {
  for (const QByteArray &Name : {QByteArray("\xD5\xC5\xC8\xFD.jpg"), QByteArray("caf\xE9.JPG"),
                                 QByteArray("\xD5\xC5.txt")}) {
    QFile File(QFile::decodeName(QFile::encodeName(Photos.path()) + '/' + Name));
    const QByteArray Path = QFile::encodeName(Photos.path()) + '/' + Name;
    // Opened by its raw bytes through fopen, because a QString cannot carry bytes that are not
    // UTF-8 through to the file system unchanged.
    FILE *Raw = fopen(Path.constData(), "w");
    ASSERT_NE(Raw, nullptr);
    fclose(Raw);
  }
  WriteJpeg(PhotoPath("ok.jpg"), Pattern(40, 30));
  Start(Photos.path());
  EXPECT_EQ(TForm_main::FileList(), QStringList{PhotoPath("ok.jpg")});
  EXPECT_TRUE(Status().startsWith(QStringLiteral("有 2 个文件的文件名不是 UTF-8 编码")))
      << Status().toStdString();
  EXPECT_TRUE(Status().contains(QStringLiteral("convmv")));
  // The notice is about the scan; the next scan clears it.
  WriteJpeg(Other.filePath("ok.jpg"), Pattern(40, 30));
  ChosenFolder = Other.path();
  Click("Button1");
  EXPECT_TRUE(Status().isEmpty());
}

// Feeds the window two files made from a valid 16 x 16 JPEG: one whose header claims a huge
// picture, and one with megabytes of filler ahead of its headers. Both must end in a message.
TEST_F(SafePhotos, HostileHeadersGiveAMessageNotAHangOrAnAllocation) {
  // The lambda's temporary folder is deleted on return; only the bytes are kept.
  const QByteArray Small = [] {
    TJPEGImage Jpeg;
    Jpeg.Assign(Pattern(16, 16));
    QTemporaryDir Folder;
    Jpeg.SaveToFile(Folder.filePath("s.jpg"));
    return test::ReadFile(Folder.filePath("s.jpg"));
  }();
  QByteArray Huge = Small;
  // FF C0 starts the baseline frame header. Two marker bytes, two length bytes and one precision
  // byte come before the height, so height and width are the four bytes from offset 5.
  const qsizetype Sof = Huge.indexOf("\xFF\xC0");
  Huge.replace(Sof + 5, 4, QByteArray("\xFF\xDC\xFF\xDC", 4)); // 65500 x 65500
  WriteBytes(PhotoPath("huge.jpg"), Huge);
  Start(Photos.path());
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("照片放大后超过 16384 像素，请减小缩放比例")});
  Boxes.clear();
  SetZoom(25); // 16375 x 16375: under the side limit, a gigabyte all the same
  // 16375 x 16375 is about 268 million pixels, so the limit on the area has to catch what the
  // limit on a side lets through.
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("照片放大后超过 1 亿像素，请减小缩放比例")});
  // The bitmap stays below 1 MiB, which shows that nothing was allocated for the refused sizes.
  EXPECT_LT(View()->Bitmap().sizeInBytes(), 1 << 20);
  Form.reset();
  Boxes.clear();

  QFile::remove(PhotoPath("huge.jpg"));
  // Puts 20 MiB of zeros between the two-byte start marker and the rest of the file, where a
  // decoder expects the next marker.
  WriteBytes(PhotoPath("zeros.jpg"), Small.left(2) + QByteArray(20 << 20, '\0') + Small.mid(2));
  Start(Photos.path());
  // ASSERT and not EXPECT, since the next line indexes the first message.
  ASSERT_EQ(ErrorTexts().size(), 1);
  EXPECT_TRUE(ErrorTexts()[0].startsWith(QStringLiteral("JPEG error #")));
}

// At zoom 0 the photo has no pixels at all. In the other case the drag moves the frame by 390, so
// its left edge lies beyond the 300 pixels of the photo. Save and Save As must both refuse.
TEST_F(SafePhotos, ACropWithNoPixelOfThePhotoIsNotSaved) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  const QByteArray Original = test::ReadFile(PhotoPath("p.jpg"));
  const QString Refusal = QStringLiteral("取景框不在照片上，没有可保存的内容");
  const struct {
    const char *What;
    int Zoom;
    QPoint DragTo;
  } Cases[] = {{"zoom 0", 0, {0, 0}}, {"frame dragged off", 100, {400, 10}}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    Start(Photos.path());
    SetZoom(C.Zoom);
    // At zoom 0 the view has no area to drag in.
    if (C.Zoom > 0) {
      Drag(QPoint(10, 10), C.DragTo);
    }
    Boxes.clear();
    Click("Button2");
    SaveName = Other.filePath("out.jpg");
    Click("Button3");
    EXPECT_EQ(ErrorTexts(), QStringList({Refusal, Refusal}));
    EXPECT_EQ(test::ReadFile(PhotoPath("p.jpg")), Original);
    EXPECT_EQ(Files(Other), QStringList());
    // A refusal has to leave the frame visible, so that the user can move it back.
    EXPECT_TRUE(View()->ShownFrame().has_value());
    Form.reset();
  }
}

class Undo : public SafePhotos {
protected:
  QPushButton *UndoButton() const { return Control<QPushButton>("Button8"); }
};

// Saves both photos over themselves, then undoes twice. The expected values follow the window's
// own list order through Second, so the test holds whichever photo comes first.
TEST_F(Undo, TakesSavesBackNewestFirst) {
  WriteJpeg(PhotoPath("a.jpg"), Pattern(300, 200));
  WriteJpeg(PhotoPath("b.jpg"), Pattern(200, 300));
  const QByteArray A = test::ReadFile(PhotoPath("a.jpg"));
  const QByteArray B = test::ReadFile(PhotoPath("b.jpg"));
  Start(Photos.path());
  EXPECT_EQ(UndoButton()->text(), QStringLiteral("撤销"));
  EXPECT_FALSE(UndoButton()->isEnabled());
  Click("Button2");
  EXPECT_TRUE(Status().startsWith(
      QStringLiteral("已保存到 %1；").arg(TForm_main::FileList()[TForm_main::CurIndex()])))
      << Status().toStdString();
  EXPECT_TRUE(Status().endsWith(QStringLiteral("原照片已放入回收站，可以撤销这次保存")));
  Click("Button5");
  Click("Button2");
  const QString Second = TForm_main::FileList()[TForm_main::CurIndex()];
  Click("Button5"); // away from both, so undo has to bring each back into view
  ASSERT_TRUE(UndoButton()->isEnabled());
  // The count includes "." and "..", so 4 means two photos in the trash, one for each save.
  ASSERT_EQ(QDir(Trash("files")).count(), 4u);

  Click("Button8");
  // Second was saved last and so must come back first, with the bytes it had before its save.
  EXPECT_EQ(test::ReadFile(Second), Second.endsWith("a.jpg") ? A : B);
  EXPECT_EQ(TForm_main::FileList()[TForm_main::CurIndex()], Second) << "shown again";
  EXPECT_EQ(View()->Bitmap().size(), Second.endsWith("a.jpg") ? QSize(300, 200) : QSize(200, 300))
      << "at its own size again";
  EXPECT_EQ(Status(), QStringLiteral("已恢复原照片：") + Second);
  Click("Button8");
  EXPECT_EQ(test::ReadFile(PhotoPath("a.jpg")), A);
  EXPECT_EQ(test::ReadFile(PhotoPath("b.jpg")), B);
  EXPECT_FALSE(UndoButton()->isEnabled());
  EXPECT_EQ(QDir(Trash("files")).count(), 2u) << "only . and ..";
  // The record of a restored file must go with it, or the trash would list something it no longer
  // holds.
  EXPECT_EQ(QDir(Trash("info")).count(), 2u);
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
  EXPECT_EQ(Files(Photos), QStringList({"a.jpg", "b.jpg"}));
}

// Two saves are made, but only the first replaced a file. Undo therefore reaches past new.jpg to
// old.jpg and leaves new.jpg and the photo alone.
TEST_F(Undo, SaveAsOverAnotherFileKeepsItAndCtrlZTakesItBack) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  WriteJpeg(Other.filePath("old.jpg"), Pattern(50, 50));
  const QByteArray Old = test::ReadFile(Other.filePath("old.jpg"));
  const QByteArray Photo = test::ReadFile(PhotoPath("p.jpg"));
  Start(Photos.path());
  SaveName = Other.filePath("old.jpg");
  Click("Button3");
  SaveName = Other.filePath("new.jpg");
  Click("Button3");
  EXPECT_EQ(ReadJpeg(Other.filePath("old.jpg")).size(), QSize(160, 200));
  Form->show();
  Form->activateWindow();
  // Shortcuts work only in the active window, so the keys must wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  ASSERT_TRUE(UndoButton()->isEnabled());
  // The read-only folder box has the focus at start-up; it has nothing to undo.
  ASSERT_EQ(QApplication::focusWidget(), Edit("Edit1"));
  QTest::keySequence(Edit("Edit1"), QKeySequence::Undo);
  QTest::keySequence(Form.get(), QKeySequence::Undo);
  // A button's shortcut clicks it a moment later, the way a click looks.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return test::ReadFile(Other.filePath("old.jpg")) == Old; }, 5000));
  EXPECT_TRUE(QFile::exists(Other.filePath("new.jpg"))) << "a new file had nothing to restore";
  EXPECT_EQ(test::ReadFile(PhotoPath("p.jpg")), Photo);
  // old.jpg is not in the list of the folder on show, so restoring it does not change the current
  // photo.
  EXPECT_EQ(TForm_main::FileList()[TForm_main::CurIndex()], PhotoPath("p.jpg"));
}

TEST_F(Undo, WithoutATrashSavesStillWorkAndSaySo) {
  // A plain file stands where the data folder should be, so no trash folder can be created below
  // it, whatever the rights of the user running the test.
  WriteBytes(Other.filePath("not a folder"), "x");
  qputenv("XDG_DATA_HOME", QFile::encodeName(Other.filePath("not a folder")));
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  Click("Button2");
  EXPECT_EQ(Boxes.back().Text, QStringLiteral("保存完毕"));
  EXPECT_EQ(ReadJpeg(PhotoPath("p.jpg")).size(), QSize(160, 200));
  EXPECT_EQ(
      Status(),
      QStringLiteral("已保存到 %1；没有可用的回收站，原照片没有保留").arg(PhotoPath("p.jpg")));
  EXPECT_FALSE(UndoButton()->isEnabled());
}

// The photo is replaced after the save, so undoing would destroy that newer content. The undo is
// refused, and with no other save on record the button goes off.
TEST_F(Undo, ARefusedUndoSaysWhyAndChangesNothing) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  Click("Button2");
  WriteJpeg(PhotoPath("p.jpg"), Pattern(30, 30));
  const QByteArray Changed = test::ReadFile(PhotoPath("p.jpg"));
  Boxes.clear();
  Click("Button8");
  EXPECT_EQ(
      ErrorTexts(),
      QStringList{QStringLiteral("不能撤销：%1 在保存之后又被改动过").arg(PhotoPath("p.jpg"))});
  EXPECT_EQ(test::ReadFile(PhotoPath("p.jpg")), Changed);
  EXPECT_FALSE(UndoButton()->isEnabled());
}

} // namespace

namespace {

// 大小 … KB: empty as the window starts, filled by a preset with a window, and each save as
// Save As writes it, at the quality the search finds, said on the status line.
TEST_F(SafePhotos, AFileSizeWindowPicksTheQualityOrRefusesToWrite) {
  // Large and full of detail, so that the crop's file size depends strongly on the quality.
  WriteJpeg(PhotoPath("p.jpg"), NoRed(800, 800));
  Start(Photos.path());
  EXPECT_TRUE(Edit("Edit5")->text().isEmpty());
  EXPECT_TRUE(Edit("Edit6")->text().isEmpty());
  QComboBox *Presets = Control<QComboBox>("ComboBox1");
  const struct {
    const char16_t *Preset;
    const char *Min, *Max;
  } Fills[] = {{u"美国签证 2 × 2 in", "", "234"}, {u"学信网学历照片", "", ""}, {u"一寸", "", ""}};
  // The order matters: the first preset fills in 234, and the next two have to empty the field
  // again.
  for (const auto &Fill : Fills) {
    const int Index = Presets->findText(QString::fromUtf16(Fill.Preset));
    Presets->setCurrentIndex(Index);
    // setCurrentIndex does not emit activated, which Qt sends only when a user picks an entry, so
    // it is emitted by hand.
    Q_EMIT Presets->activated(Index);
    EXPECT_EQ(Edit("Edit5")->text(), QString::fromLatin1(Fill.Min));
    EXPECT_EQ(Edit("Edit6")->text(), QString::fromLatin1(Fill.Max));
  }
  const QString Plain = Other.filePath("plain.jpg");
  SaveName = Plain;
  // Saved with both size fields empty, this file is the yardstick for the cases below.
  Click("Button3");
  const qint64 PlainBytes = QFileInfo(Plain).size();
  const int PlainKb = static_cast<int>(PlainBytes / 1024);
  // Above 4 KB, half the size is at least 2 KB, so the first case stays clearly apart from the 1
  // KB limit that nothing can meet.
  ASSERT_GT(PlainKb, 4) << "the crop must be able to need a lower quality";

  // With a plain file of 50 KB, the cases ask for at most 25 KB, at least 60 KB and at most 1 KB.
  // The first lowers the quality, the second saves at 100 and says the file is under the minimum,
  // the third writes nothing.
  const struct {
    const char *What;
    QString Min, Max;
    bool Written;
    QString Status; // its start
  } Cases[] = {
      {"under half the size", "", QString::number(PlainKb / 2), true,
       QStringLiteral("已按 %1 KB 上限以质量 ").arg(PlainKb / 2)},
      {"a minimum above what the quality makes", QString::number(PlainKb + 10), "", true,
       QStringLiteral("已按 %1 KB 下限以质量 100 保存").arg(PlainKb + 10)},
      {"no quality fits", "", "1", false, QString()},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Boxes.clear();
    Edit("Edit5")->setText(Case.Min);
    Edit("Edit6")->setText(Case.Max);
    SaveName = Other.filePath(QString::fromLatin1(Case.What) + ".jpg");
    Click("Button3");
    EXPECT_EQ(QFileInfo::exists(SaveName), Case.Written);
    if (!Case.Written) {
      EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("照片在质量 1 时仍大于 1 KB")});
      continue;
    }
    EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join(u'\n').toStdString();
    EXPECT_TRUE(Status().startsWith(QStringLiteral("已保存到 %1；").arg(SaveName) + Case.Status))
        << Status().toStdString();
    const qint64 Bytes = QFileInfo(SaveName).size();
    // The status gives the real size to one decimal, so 2560 bytes read as "2.5 KB".
    EXPECT_TRUE(Status().contains(QString::number(Bytes / 1024.0, 'f', 1) + " KB"));
    if (!Case.Max.isEmpty()) {
      EXPECT_LE(Bytes, Case.Max.toInt() * 1024);
    } else {
      EXPECT_EQ(Bytes, PlainBytes) << "the field's quality, not padded";
      EXPECT_TRUE(Status().endsWith(QStringLiteral("文件小于下限")));
    }
  }
  // Text that is no number must stop a plain Save as well, not only Save As.
  Edit("Edit6")->setText("x");
  Boxes.clear();
  Click("Button2");
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("'x' 不是一个有效的整形值")});
}

} // namespace
