// SPDX-License-Identifier: GPL-3.0-or-later
// Where saves go and what the status line says of them; which photo is shown.
#include "HyperLabel.h"
#include "MainWindowFixture.h"
#include "StatusLine.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Checks the texts that tell a user where a save went, how much of it is blank, which photo is
// shown and why a link did not open. Tests write photos, call Start(), press buttons by object
// name and compare Status() or a label with the whole expected sentence. SaveName answers the Save
// As dialog, an empty one meaning cancel, and OfferedSaveName keeps what the dialog proposed.
// Shown() combines the window's list and current index, so it needs a list that is not empty.
QString Shown() {
  return TForm_main::FileList()[TForm_main::CurIndex()];
}

TEST_F(MainWindow, SaveAsStartsInThePhotoFolderWithoutOfferingThePhotosOwnName) {
  WriteJpeg(PhotoPath("6.jpg"), Pattern(300, 300));
  // The original bytes are kept to show at the end that no Save As touched the photo.
  const QByteArray Photo = [&] {
    QFile File(PhotoPath("6.jpg"));
    File.open(QIODevice::ReadOnly);
    return File.readAll();
  }();
  Start(Photos.path());
  Click("Button3"); // cancelled
  EXPECT_EQ(OfferedSaveName, PhotoPath(QStringLiteral("6-证件照.jpg")));
  Click("Button3");
  EXPECT_EQ(OfferedSaveName, PhotoPath(QStringLiteral("6-证件照.jpg"))) << "nothing chosen yet";
  EXPECT_EQ(QDir(Photos.path()).entryList(QDir::Files), QStringList{"6.jpg"});

  // A bare name lands in the photo folder, not where the program was started.
  SaveName = QStringLiteral("crop");
  Click("Button3");
  EXPECT_EQ(ReadJpeg(PhotoPath("crop.jpg")).size(), QSize(160, 200));
  EXPECT_EQ(Status(), QStringLiteral("已保存到 %1").arg(PhotoPath("crop.jpg")));
  // An empty name cancels the next dialog, which is opened only to see what it offers.
  SaveName.clear();
  Click("Button3");
  // The offer repeats the name as typed, without the .jpg that was added when writing.
  EXPECT_EQ(OfferedSaveName, PhotoPath("crop")) << "then the name chosen last";

  QFile File(PhotoPath("6.jpg"));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), Photo);
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(MainWindow, TheStatusLineSaysWhereTheCropWentAndHowMuchIsBlank) {
  // The share of white is worked out from the frame's area. 100 x 100 of 160 x 200 leaves 68.75 %,
  // told as 69 %; 199 rows of 200 leave 0.5 %, told as 1 % and not as 0. A frame wholly on the
  // photo adds nothing to the message.
  const struct {
    const char *What;
    QSize Photo;
    QString Said; // after "已保存到 <file>"
  } Cases[] = {
      {"frame on the photo", {300, 300}, QString()},
      {"frame past the edges",
       {100, 100},
       QStringLiteral("；取景框超出照片，空白处为白色（占 69%）")}, // 1 - 100 x 100 / (160 x 200)
      {"one pixel row past the edge",
       {300, 199},
       QStringLiteral("；取景框超出照片，空白处为白色（占 1%）")},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    WriteJpeg(PhotoPath("p.jpg"), Pattern(Case.Photo.width(), Case.Photo.height()));
    Start(Photos.path());
    SaveName = Other.filePath(QString::fromLatin1(Case.What) + ".jpg");
    Click("Button3");
    EXPECT_EQ(Status(), QStringLiteral("已保存到 %1").arg(SaveName) + Case.Said);
    EXPECT_EQ(ReadJpeg(SaveName).size(), QSize(160, 200)) << "saved as before";
    Form.reset();
  }
}

TEST_F(MainWindow, APermanentFieldTellsWhichPhotoIsShown) {
  for (const char *Name : {"1.jpg", "2.jpg", "10.jpg"}) {
    WriteJpeg(PhotoPath(Name), Pattern(200, 200));
  }
  WriteJpeg(Other.filePath("only.jpg"), Pattern(200, 200));
  Start(Photos.path());
  const auto *Field = Control<QLabel>("Label14");
  // The names sort differently as text and as numbers, so the expected order is taken from the
  // list itself.
  const QStringList Listed = TForm_main::FileList();
  ASSERT_EQ(Listed.size(), 3);
  // Three steps through three photos end on the first again, which the check after the loop relies
  // on.
  for (int Index = 0; Index < 3; ++Index) {
    EXPECT_EQ(Field->text(),
              QStringLiteral("%1 / 3 · %2").arg(Index + 1).arg(QFileInfo(Shown()).fileName()));
    EXPECT_EQ(Shown(), Listed[Index]) << "the folder's order";
    Click("Button5");
  }
  EXPECT_EQ(Field->text(), QStringLiteral("1 / 3 · %1").arg(QFileInfo(Listed[0]).fileName()))
      << "round the end";
  Click("Button4");
  EXPECT_EQ(Field->text(), QStringLiteral("3 / 3 · %1").arg(QFileInfo(Listed[2]).fileName()));

  SaveName = Other.filePath("out.jpg");
  Click("Button3");
  EXPECT_EQ(Status(), QStringLiteral("已保存到 %1").arg(SaveName)) << "the field is beside it";
  EXPECT_TRUE(Field->isVisibleTo(Form.get()));

  ChosenFolder = Other.path();
  Click("Button1");
  // Other now holds only.jpg and the out.jpg just saved there, hence 2 photos.
  EXPECT_EQ(Field->text(), QStringLiteral("1 / 2 · %1").arg(QFileInfo(Shown()).fileName()));
  ChosenFolder = QDir(Other.path()).filePath("empty");
  ASSERT_TRUE(QDir().mkpath(ChosenFolder));
  Click("Button1");
  // With no photo to name, the field is empty and does not read "0 / 0".
  EXPECT_EQ(Field->text(), QString());
}

TEST_F(MainWindow, SmallFaultsSeenByAClerk) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(300, 300));
  Start(Photos.path());
  Form->show();

  // The folder box takes no typing and does not look as if it did.
  const QPalette Folder = Edit("Edit1")->palette();
  EXPECT_TRUE(Edit("Edit1")->isReadOnly());
  // Base is the colour behind editable text; equal to Window, it makes the box look like part of
  // the form.
  EXPECT_EQ(Folder.color(QPalette::Base), Folder.color(QPalette::Window));

  // The zoom field sits in the caption's blanks and leaves its "%" in sight.
  const auto *Caption = Control<QLabel>("Label2");
  const QFontMetrics Metrics(Caption->font());
  // Dropping the last character leaves the text before "%", so its width gives the x at which the
  // "%" begins. The zoom field must end no further right than that.
  const int Percent = Caption->x() + Metrics.horizontalAdvance(Caption->text().chopped(1));
  EXPECT_LE(Spin()->geometry().right(), Percent);
  EXPECT_GE(Caption->width(), Metrics.horizontalAdvance(Caption->text()));

  // A link with nothing to open it says so.
  const THyperLabel::TUrlOpener Before =
      THyperLabel::SetUrlOpener([](const QUrl &) { return false; });
  // The guard runs on every way out of the test, so later tests do not inherit the fake opener.
  const auto Restore = qScopeGuard([&] { THyperLabel::SetUrlOpener(Before); });
  auto *Link = Control<THyperLabel>("HyperLabel1");
  // A click is a press and a release. On release the list of held buttons is already empty, as
  // with a real mouse.
  for (const QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent Event(Type, QPointF(3, 3), Link->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(Link, &Event);
  }
  const QUrl Page(Link->URL());
  // A local page is named by its path and any other by its URL.
  EXPECT_EQ(
      Status(),
      QStringLiteral("无法打开 %1").arg(Page.isLocalFile() ? Page.toLocalFile() : Link->URL()));
}

} // namespace
