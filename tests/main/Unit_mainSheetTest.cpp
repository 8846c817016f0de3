// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "SheetDialog.h"

#include <QDir>
#include <QFile>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Checks the print layout dialog that Button10 opens over the main window: when it refuses to
// open, what its copies contain, and where its sheet goes. Opened() writes a photo, starts the
// window, presses the button and waits for the preview, after which tests press the dialog's own
// buttons. SheetName and PdfName stand in for the user's choice of a target and are set before the
// click. Results are read from the main window's status line, the written files and the trash.
class SheetInTheWindow : public MainWindow {
protected:
  TSheetDialog *Dialog() const { return Form->findChild<TSheetDialog *>(); }
  void Opened() {
    WriteJpeg(PhotoPath("p.jpg"), Pattern(800, 800));
    Start(Photos.path());
    Click("Button10");
    ASSERT_NE(Dialog(), nullptr);
    // The preview is drawn in the background, so the dialog may exist for a while before it has
    // caught up.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Dialog()->PreviewBehind(); }, 10000));
  }
  void ClickInDialog(const char *Name) const {
    Dialog()->findChild<QPushButton *>(QLatin1String(Name))->click();
  }
  // The desktop trash the test process was given.
  static QString Trashed(const QString &Name) {
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files/") + Name;
  }
  static QByteArray ReadAll(const QString &FileName) {
    QFile File(FileName);
    // A file that cannot be opened gives an empty array, which then fails the caller's comparison.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
};

TEST_F(SheetInTheWindow, WithoutAPhotoThereIsNothingToLayOut) {
  Start(Photos.path());
  auto *Button = Control<QPushButton>("Button10");
  EXPECT_EQ(Button->text(), QStringLiteral("排版打印"));
  EXPECT_EQ(Button->geometry(), QRect(16, 156, 100, 28));
  Click("Button10");
  EXPECT_EQ(Status(), QStringLiteral("没有照片，不能排版"));
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(SheetInTheWindow, TheCopiesAreTheCropASaveWrites) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(800, 800));
  Start(Photos.path());
  // The same crop is saved by Save As first, to serve as the reference for each copy on the sheet.
  SaveName = Other.filePath("out.jpg");
  Click("Button3");
  Click("Button10");
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_TRUE(Dialog()->isVisible());
  EXPECT_EQ(Dialog()->windowModality(), Qt::WindowModal);
  EXPECT_EQ(Dialog()->windowTitle(), QStringLiteral("排版打印"));
  // 自定义 has no density: a pixel of the crop is a pixel of the sheet; 6寸 would take 45 of
  // 160 x 200 turned against 42 upright, too few more to turn them.
  const TSheetLayout &Layout = Dialog()->Layout();
  // Cells are compared with the saved crop as it stands, which works only while the copies are
  // upright.
  ASSERT_FALSE(Layout.Turned);
  EXPECT_EQ(Layout.Copy, QSize(160, 200));

  SheetName = Other.filePath("sheet.jpg");
  ClickInDialog("Button1");
  // The offer is the photo's base name with a suffix, in a 排版 folder below the photo's own.
  EXPECT_EQ(OfferedSheetName, PhotoPath("排版/p-排版.jpg"));
  EXPECT_TRUE(Status().startsWith(QStringLiteral("排版图已保存：%1").arg(SheetName)))
      << Status().toStdString();
  const QImage Sheet = ReadJpeg(SheetName);
  const QImage Saved = ReadJpeg(Other.filePath("out.jpg"));
  // Without a cell the loop would pass with nothing compared.
  ASSERT_FALSE(Layout.Cells.empty());
  for (const QRect &Cell : Layout.Cells) {
    // Sheet and crop have each been through JPEG, so they are close but not equal.
    EXPECT_LT(MeanDifference(Sheet.copy(Cell), Saved), 1.5);
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

// The old content is plain text, so it cannot be taken for a sheet: it must turn up in the trash
// while a JPEG of the paper's size takes its place.
TEST_F(SheetInTheWindow, ASheetThatReplacesAFileKeepsItInTheTrash) {
  Opened();
  const QString Old = PhotoPath("p-排版.jpg");
  {
    // The block closes the file, so its text is on disk before the dialog replaces it.
    QFile File(Old);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("the sheet before");
  }
  SheetName = Old;
  ClickInDialog("Button1");
  EXPECT_TRUE(Status().endsWith(QStringLiteral("；原文件已放入回收站"))) << Status().toStdString();
  EXPECT_EQ(ReadAll(Trashed(QStringLiteral("p-排版.jpg"))), "the sheet before");
  EXPECT_EQ(ReadJpeg(Old).size(), Dialog()->Layout().Paper);
}

TEST_F(SheetInTheWindow, PrintsThroughThePrintDialogAndACancelPrintsNothing) {
  Opened();
  const QString Before = Status();
  // PdfName is still empty, which counts as cancelling the print dialog; the status must not
  // change.
  ClickInDialog("Button2");
  EXPECT_EQ(Status(), Before);
  PdfName = Other.filePath("sheet.pdf");
  ClickInDialog("Button2");
  EXPECT_EQ(Status(), QStringLiteral("排版图已打印到 %1").arg(PdfName));
  EXPECT_TRUE(ReadAll(PdfName).startsWith("%PDF"));
  // Neither the cancelled nor the finished print may leave a file beside the photo.
  EXPECT_EQ(QDir(Photos.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.jpg")});
}

} // namespace
