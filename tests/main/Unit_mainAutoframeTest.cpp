// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoFrame.h"
#include "BatchDialog.h"
#include "MainWindowFixture.h"
#include "PortraitFixtures.h"
#include "SizePresets.h"
#include "StatusText.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Adds to the window fixture a wait for the placement worker and a separate run of the engine. The
// tests start a placement with Button7, the check box, a camera shot or a key, wait for the status
// line to change, and then compare zoom and frame with what the engine gives for the same photo,
// size and rule.
class AutoFraming : public MainWindow {
protected:
  // Placement runs on a worker; the status line says when its result has been taken in.
  bool WaitForPlacement() {
    // This polls while events are handled, and gives false after 60 seconds. It returns true at
    // once if the line does not begin with 正在, so call it only when the placement has already
    // announced itself.
    return QTest::qWaitFor([this] { return !Status().startsWith(QStringLiteral("正在")); }, 60000);
  }
  // What the engine itself makes of Photo, for the window's result to be compared with.
  static TFrameResult Expected(const QString &Photo, int Width, int Height, TPlacementRule Rule) {
    // A new framer with its own models runs the placement right here and shares nothing with the
    // window's framer. Photo is read at the time of the call, so call this before a save replaces
    // the file.
    TAutoFramer Framer(std::make_shared<TFaceModels>());
    return Framer.Place(Photo, Width, Height, Rule);
  }
  void CopyPortrait(const QString &From, const char *To) {
    // QFile::copy refuses to overwrite, so each name can be used once per folder. A failed ASSERT
    // leaves only this helper; the test itself runs on, marked as failed.
    ASSERT_TRUE(QFile::copy(From, PhotoPath(QString::fromLatin1(To))));
  }
};

TEST_F(AutoFraming, PresetsFillTheSizeFieldsAndTypingIsCustom) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(800, 800));
  Start(Photos.path());
  QStringList Names;
  for (int I = 0; I < Presets()->count(); ++I) {
    Names << Presets()->itemText(I);
  }
  EXPECT_EQ(Names,
            QStringList({"居民身份证", "一寸", "二寸", "二寸 (35 × 53)", "护照/签证 (35 × 45)",
                         "美国签证 2 × 2 in", "学信网学历照片", "自定义"}));
  EXPECT_EQ(Presets()->currentText(), QStringLiteral("自定义"));
  EXPECT_EQ(Edit("Edit2")->text(), "160");
  EXPECT_EQ(Edit("Edit3")->text(), "200");

  Choose(QStringLiteral("居民身份证"));
  EXPECT_EQ(Edit("Edit2")->text(), "358");
  EXPECT_EQ(Edit("Edit3")->text(), "441");
  // Points[4] is the corner just past the frame's right and bottom edges. It equals the preset's
  // size here because the frame still starts at 0, 0.
  EXPECT_EQ(Frame().Points[4], (TPoint{358, 441})) << "the frame follows";
  EXPECT_EQ(Presets()->currentText(), QStringLiteral("居民身份证"));
  // One pixel off the preset's 358 is enough for the list to fall back to 自定义.
  Edit("Edit2")->setText("357");
  EXPECT_EQ(Presets()->currentText(), QStringLiteral("自定义"));
  EXPECT_EQ(Edit("Edit3")->text(), "441") << "the other field keeps what it had";
  Choose(QStringLiteral("自定义"));
  EXPECT_EQ(Edit("Edit2")->text(), "357") << "custom keeps what is typed";
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(AutoFraming, APresetWritesItsPrintDensityACustomSizeNone) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(800, 800));
  const struct {
    const char *Preset;
    // The lengths are passed explicitly because the values hold zero bytes, at which a plain C
    // string would end.
    QByteArray Density; // unit, X density, Y density
  } Cases[] = {{"居民身份证", QByteArray("\x01\x01\x5E\x01\x5E", 5)},
               {"美国签证 2 × 2 in", QByteArray("\x01\x01\x2C\x01\x2C", 5)},
               {"自定义", QByteArray("\x00\x00\x01\x00\x01", 5)}};
  Start(Photos.path());
  // Every round writes the same out.jpg. Neighbouring cases expect different densities, so a file
  // left over from the round before cannot pass for a new one.
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Preset);
    Choose(QString::fromUtf8(C.Preset));
    SaveName = Other.filePath("out.jpg");
    Click("Button3");
    QFile Saved(Other.filePath("out.jpg"));
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    // In a JFIF file the identifier starts at byte 6, after two markers and a length of 2 bytes
    // each. Its 5 bytes and a 2-byte version put the density at 13, and 5 more bytes end at 18.
    const QByteArray Head = Saved.read(18);
    EXPECT_EQ(Head.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(Head.mid(13, 5), C.Density);
  }
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

TEST_F(AutoFraming, AutoPlacementSetsZoomAndFrameByTheRuleAndSavesThatCrop) {
  CopyPortrait(GraceHopper().Path, "grace.jpg");
  Start(Photos.path());
  Choose(QStringLiteral("一寸"));
  Click("Button7");
  EXPECT_EQ(Status(), QStringLiteral("正在自动定位……"));
  ASSERT_TRUE(WaitForPlacement());
  // The engine has to run before Button2 writes the crop over grace.jpg. It must also come before
  // the local image named Expected, which hides this helper for the rest of the test.
  const TFrameResult Engine = Expected(PhotoPath("grace.jpg"), 295, 413, TPlacementRule::Head);
  ASSERT_TRUE(Engine.Placed);
  EXPECT_EQ(Status(), StatusText(Engine));
  EXPECT_EQ(TrackBar()->value(), Engine.Zoom);
  EXPECT_EQ(Spin()->Value(), Engine.Zoom) << "both zoom controls follow";
  EXPECT_EQ(Frame().Left, Engine.FrameLeft);
  EXPECT_EQ(Frame().Top, Engine.FrameTop);
  EXPECT_TRUE(KeepsRule(TPlacementRule::Head, Engine.Face, TForm_main::PhotoWidth(),
                        TForm_main::PhotoHeight(), 295, 413, Engine.Zoom, Frame().Left,
                        Frame().Top));
  // Copied from the view before the save, because the save replaces the photo the view was drawn
  // from.
  const QImage Expected = View()->Bitmap().copy(Frame().Left, Frame().Top, 295, 413);
  Click("Button2");
  const QImage Saved = ReadJpeg(PhotoPath("grace.jpg"));
  ASSERT_EQ(Saved.size(), QSize(295, 413));
  // JPEG compression alters pixels slightly, so the crops are compared by mean difference, not for
  // equality.
  EXPECT_LT(MeanDifference(Saved, Expected), 3.0);
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(AutoFraming, TheViewScrollsToThePlacedFrame) {
  CopyPortrait(GraceHopper().Path, "grace.jpg");
  Start(Photos.path());
  Form->show();
  // A frame that fits the view, on a placed photo that does not.
  Edit("Edit2")->setText("240");
  Edit("Edit3")->setText("300");
  auto *Box = Control<QScrollArea>("ScrollBox1");
  Click("Button7");
  ASSERT_TRUE(WaitForPlacement());
  // QRect takes its second point as the last pixel inside, while Points[4] lies one past it. With
  // Left 0 and a width of 240, Points[4].x is 240 and the last column 239.
  const auto FrameRect = [this] {
    const TSelectFrame F = Frame();
    return QRect(QPoint(F.Left, F.Top), QPoint(F.Points[4].x - 1, F.Points[4].y - 1));
  };
  const QRect Placed = FrameRect();
  // Scrolled away, then placed again: the view comes back to the frame.
  QScrollBar *Bar = Box->verticalScrollBar();
  // Scrolls to the end farther from the frame: with a maximum of 400, a frame top at 250 sends the
  // bar to 0, and one at 100 sends it to 400.
  Bar->setValue(Placed.top() > Bar->maximum() / 2 ? 0 : Bar->maximum());
  // The view's position inside the scroll area turns negative as it scrolls, so its negation is
  // the top left of the visible part. Were the frame still in sight here, the last check would
  // pass without any scrolling.
  ASSERT_FALSE(QRect(-View()->pos(), Box->viewport()->size()).contains(Placed))
      << "the photo must be larger than the view: " << View()->width() << "x" << View()->height()
      << " in " << Box->viewport()->width() << "x" << Box->viewport()->height() << ", frame at "
      << Placed.x() << "," << Placed.y();
  Click("Button7");
  ASSERT_TRUE(WaitForPlacement());
  EXPECT_EQ(FrameRect(), Placed);
  EXPECT_TRUE(QRect(-View()->pos(), Box->viewport()->size()).contains(Placed));
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(AutoFraming, ACameraPhotoWithAPresetChosenIsShownPlacedForIt) {
  // The folder starts with 1.jpg alone, which is why the shot is expected as 2.jpg at the end of
  // the list.
  WriteJpeg(PhotoPath("1.jpg"), Pattern(64, 48));
  Start(Photos.path());
  Choose(QStringLiteral("居民身份证"));
  // A camera that sends the portrait over and over.
  ASSERT_TRUE(ShootWithCamera(QStringLiteral("multifilesrc location=%1 loop=true "
                                             "caps=image/jpeg,framerate=10/1 ! jpegdec")
                                  .arg(GraceHopper().Path)));
  EXPECT_FALSE(Control<QCheckBox>("CheckBox1")->isChecked()) << "not by 自动, by the preset";
  ASSERT_EQ(TForm_main::FileList().last(), PhotoPath("2.jpg"));
  ASSERT_TRUE(WaitForPlacement());
  // 居民身份证 is placed by the Ga461 rule, unlike 一寸 and the custom size, which other tests here
  // compare against Head.
  const TFrameResult Engine = Expected(PhotoPath("2.jpg"), 358, 441, TPlacementRule::Ga461);
  ASSERT_TRUE(Engine.Placed);
  EXPECT_EQ(Status(), StatusText(Engine));
  EXPECT_EQ(TrackBar()->value(), Engine.Zoom);
  EXPECT_EQ(Frame().Left, Engine.FrameLeft);
  EXPECT_EQ(Frame().Top, Engine.FrameTop);
}

TEST_F(AutoFraming, TheShownWindowLoadsTheModelsAndSaysWhenTheirFlatCopyWasDamaged) {
  // A cache of this test's own, so that no other test meets the damaged copy.
  QTemporaryDir Cache;
  const QByteArray Shared = qgetenv("XDG_CACHE_HOME");
  // Set before FlatPath is asked for and before the window starts, so that the test and the window
  // both look in this folder.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache.path()));
  const QString Flat =
      TFaceModels(TFaceModels::DefaultLandmarkPath(), TFaceModels::DefaultCacheFolder()).FlatPath();
  // Makes sure the path moved into the temporary folder before the damaged bytes are written
  // there; otherwise they would land in the shared cache.
  ASSERT_TRUE(Flat.startsWith(Cache.path()));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(Flat).path()));
  ASSERT_TRUE(WriteFile(Flat, QByteArray("QDRLFLAT and then nothing")));
  CopyPortrait(GraceHopper().Path, "grace.jpg");
  Start(Photos.path());
  EXPECT_TRUE(Status().isEmpty()) << "nothing loads before the window shows";
  Form->show();
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return Status() == QStringLiteral("特征点模型缓存已损坏，已改读原模型文件"); },
      60000))
      << Status().toStdString();
  // The damaged file held 25 bytes, so a size above a million shows that a full copy has replaced
  // it.
  EXPECT_GT(QFileInfo(Flat).size(), 1'000'000) << "made again";
  Click("Button7");
  ASSERT_TRUE(WaitForPlacement());
  EXPECT_EQ(Status(), StatusText(Expected(PhotoPath("grace.jpg"), 160, 200, TPlacementRule::Head)));
  qputenv("XDG_CACHE_HOME", Shared);
}

TEST_F(AutoFraming, AResultForAPhotoTheUserLeftIsDropped) {
  CopyPortrait(GraceHopper().Path, "a.jpg");
  CopyPortrait(Astronaut().Path, "b.jpg");
  Start(Photos.path());
  // Both names are taken from the list itself, so the test does not depend on the order in which
  // the folder was read.
  const QString First = TForm_main::FileList()[0];
  const QString Second = TForm_main::FileList()[1];
  Click("Button7");
  Click("Button5"); // while the first is still being placed
  // The second photo starts at zoom 100. A late result for the first would move this, and the
  // comparison with the engine below would then tell.
  EXPECT_EQ(TrackBar()->value(), 100);
  Click("Button7");
  ASSERT_TRUE(WaitForPlacement());
  const TFrameResult Engine = Expected(Second, 160, 200, TPlacementRule::Head);
  ASSERT_EQ(TForm_main::FileList()[TForm_main::CurIndex()], Second);
  EXPECT_EQ(TrackBar()->value(), Engine.Zoom);
  EXPECT_EQ(Frame().Left, Engine.FrameLeft);
  EXPECT_EQ(Frame().Top, Engine.FrameTop);
  EXPECT_NE(Expected(First, 160, 200, TPlacementRule::Head).Zoom, Engine.Zoom)
      << "the two photos must place differently for this test to mean anything";
}

// A placement still running when its photo is saved or rewritten would move the frame and zoom
// of a crop already written, or of a photo that is no longer the one placed.
TEST_F(AutoFraming, APlacementOvertakenByASaveOrARewriteIsDropped) {
  CopyPortrait(GraceHopper().Path, "grace.jpg");
  Start(Photos.path());
  Choose(QStringLiteral("一寸"));
  // How long a placement of this photo takes here, the models loaded: the bound to wait below.
  QElapsedTimer Clock;
  Clock.start();
  Click("Button7");
  ASSERT_TRUE(WaitForPlacement());
  const qint64 PlaceMs = Clock.elapsed();
  const QString PlacedText = Status();
  // The loop below recognises a late result by the zoom leaving 100, so a photo that places at
  // exactly 100 would prove little.
  ASSERT_NE(TrackBar()->value(), 100) << "the photo must place at another zoom for this test";

  const struct {
    const char *Name;
    std::function<void()> Meanwhile; // right after 自动定位, before its result can come back
  } Cases[] = {
      {"保存", [this] { Click("Button2"); }},
      {"另存为",
       [this] {
         SaveName = Other.filePath(QStringLiteral("as.jpg"));
         Click("Button3");
       }},
      {"the file rewritten by another program",
       [this] {
         // Removed first, as QFile::copy does not replace an existing file.
         QFile::remove(PhotoPath("grace.jpg"));
         ASSERT_TRUE(QFile::copy(GraceHopper().Path, PhotoPath("grace.jpg")));
       }},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each round starts again from zoom 100, and Settle comes before the frame is noted, so that
    // only a late placement could change either.
    SetZoom(100);
    Settle();
    const TSelectFrame Before = Frame();
    Click("Button7");
    Case.Meanwhile();
    // Here running out of time is the pass. A placement that took 400 ms is given 3 × 400 + 1000 =
    // 2200 ms to turn up, either as a changed zoom or as the text of the first placement.
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return TrackBar()->value() != 100 || Status() == PlacedText; },
                        int(3 * PlaceMs + 1000)));
    EXPECT_EQ(TrackBar()->value(), 100);
    EXPECT_EQ(Frame().Left, Before.Left);
    EXPECT_EQ(Frame().Top, Before.Top);
  }
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(AutoFraming, TheCheckBoxPlacesEveryPhotoSteppedToAndFIsTheButton) {
  CopyPortrait(GraceHopper().Path, "a.jpg");
  WriteJpeg(PhotoPath("b.jpg"), Pattern(300, 300));
  Start(Photos.path());
  QCheckBox *Automatic = Control<QCheckBox>("CheckBox1");
  EXPECT_EQ(Automatic->text(), QStringLiteral("自动"));
  EXPECT_FALSE(Automatic->isChecked());
  // Whichever photo is listed first, the test goes on from a.jpg, so that the next step lands on
  // the pattern.
  if (TForm_main::FileList()[TForm_main::CurIndex()].endsWith("b.jpg")) {
    Click("Button5");
  }
  Automatic->setChecked(true);
  Click("Button5"); // onto the photo without a face
  EXPECT_EQ(Status(), QStringLiteral("正在自动定位……"));
  ASSERT_TRUE(WaitForPlacement());
  EXPECT_EQ(Status(), QStringLiteral("未找到人脸")) << Status().toStdString();
  Click("Button5");
  ASSERT_TRUE(WaitForPlacement());
  EXPECT_EQ(TrackBar()->value(),
            Expected(TForm_main::FileList()[TForm_main::CurIndex()], 160, 200, TPlacementRule::Head)
                .Zoom);

  // With 自动 off and the zoom back at 100, only the key can start the placement that follows.
  Automatic->setChecked(false);
  SetZoom(100);
  Form->show();
  // The key press is sent only once the window is active, as shortcuts depend on that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_F);
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return Status().startsWith(QStringLiteral("正在")); }, 5000));
  ASSERT_TRUE(WaitForPlacement());
  EXPECT_NE(TrackBar()->value(), 100);
}

} // namespace

namespace {

TEST_F(AutoFraming, BatchFlagsPhotosThatTheWindowThenStepsThrough) {
  CopyPortrait(GraceHopper().Path, "face.jpg");
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUADREL_TEST_DATA "/portraits/chelsea.jpg"),
                          PhotoPath("cat.jpg")));
  WriteJpeg(PhotoPath("pattern.jpg"), Pattern(300, 300));
  Start(Photos.path());
  QPushButton *Batch = Control<QPushButton>("Button9");
  EXPECT_EQ(Batch->text(), QStringLiteral("批量处理"));
  bool Ran = false;
  // Queued before the click, because Batch->click() does not return while the dialog is open. The
  // timer fires inside the dialog's own event loop and drives it from there.
  QTimer::singleShot(0, Form.get(), [&] {
    auto *Dialog = Form->findChild<TBatchDialog *>();
    // A failed ASSERT in here leaves only the lambda. Ran then stays false, and the check after
    // the click stops the test.
    ASSERT_NE(Dialog, nullptr);
    Dialog->StartClick();
    Ran = QTest::qWaitFor([&] { return !Dialog->IsRunning(); }, 120000);
    Dialog->ReviewClick();
    // If ReviewClick left the dialog open, it is closed here so that click() can return and the
    // test does not hang.
    if (Dialog->isVisible()) {
      Dialog->done(QDialog::Rejected);
    }
  });
  Batch->click();
  ASSERT_TRUE(Ran);
  // Sorted in a copy, so only which photos were flagged counts here, not their order.
  QStringList Listed = TForm_main::FileList();
  Listed.sort();
  EXPECT_EQ(Listed, QStringList({PhotoPath("cat.jpg"), PhotoPath("pattern.jpg")}));
  EXPECT_EQ(TForm_main::CurIndex(), 0);
  EXPECT_TRUE(Status().startsWith(QStringLiteral("逐张检查"))) << Status().toStdString();
  Click("Button5");
  EXPECT_EQ(TForm_main::CurIndex(), 1);
  EXPECT_TRUE(QFile::exists(Photos.filePath(QStringLiteral("证件照/face.jpg"))));
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

// The report's row of Photo, split into its fields.
QStringList ReportRow(const QString &Csv, const QString &Photo) {
  // A report that can't be opened is noted as a failure and reads as empty, so the caller gets an
  // empty row.
  QFile File(Csv);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Csv.toStdString();
  for (const QString &Line : QString::fromUtf8(File.readAll()).split(u'\n')) {
    // The comma belongs to the match: without it, a name that merely begins with Photo would be
    // taken for it.
    if (Line.startsWith(Photo + u',')) {
      // Fields are cut at every comma with no regard for quotes, so the column numbers hold only
      // for rows without commas inside a field.
      return Line.split(u',');
    }
  }
  return {};
}

TEST_F(AutoFraming, ReviewAfterABatchKeepsToTheBatchAndWritesIntoItsOutputFolder) {
  CopyPortrait(GraceHopper().Path, "face.jpg");
  // Too small for 一寸 at full size: placed, and flagged for it.
  WriteJpeg(PhotoPath("small.jpg"),
            ReadJpeg(GraceHopper().Path).scaledToWidth(260, Qt::SmoothTransformation), 95);
  WriteJpeg(PhotoPath("pattern.jpg"), Pattern(300, 300));
  // The bytes are kept before the window starts, to show at the end that neither the batch nor the
  // review's save touched the photo.
  const QByteArray SmallBefore = [&] {
    QFile File(PhotoPath("small.jpg"));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }();
  Start(Photos.path());
  // The preset, width and photo from before the batch are noted here, since Esc has to bring them
  // back.
  const QString PresetBefore = Presets()->currentText();
  const QString WidthBefore = Edit("Edit2")->text();
  const QString Shown = TForm_main::FileList()[TForm_main::CurIndex()];
  bool Ran = false;
  QTimer::singleShot(0, Form.get(), [&] {
    auto *Dialog = Form->findChild<TBatchDialog *>();
    ASSERT_NE(Dialog, nullptr);
    auto *Preset = Dialog->findChild<QComboBox *>(QStringLiteral("PresetBox"));
    Preset->setCurrentIndex(Preset->findText(QStringLiteral("一寸")));
    Dialog->StartClick();
    Ran = QTest::qWaitFor([&] { return !Dialog->IsRunning(); }, 120000);
    Dialog->ReviewClick();
    if (Dialog->isVisible()) {
      Dialog->done(QDialog::Rejected);
    }
  });
  Control<QPushButton>("Button9")->click();
  ASSERT_TRUE(Ran);

  // The batch's preset and size, and only what it flagged.
  EXPECT_EQ(Presets()->currentText(), QStringLiteral("一寸"));
  EXPECT_EQ(Edit("Edit2")->text(), QStringLiteral("295"));
  EXPECT_EQ(Edit("Edit3")->text(), QStringLiteral("413"));
  // The order matters in this test: pattern.jpg comes first, so one press of Button5 reaches
  // small.jpg.
  ASSERT_EQ(TForm_main::FileList(),
            QStringList({PhotoPath("pattern.jpg"), PhotoPath("small.jpg")}));
  Click("Button5");
  Settle();
  const QString Out = Photos.filePath(QStringLiteral("证件照"));
  const QStringList Row = ReportRow(Out + QStringLiteral("/报告.csv"), QStringLiteral("small.jpg"));
  // Column 6 is the last one read below, so the row needs at least seven fields. Columns 2, 3 and
  // 4 hold zoom, left and top, and 6 the reason for the flag.
  ASSERT_GE(Row.size(), 7) << Row.join(u',').toStdString();
  // Placed as the batch placed it, and said why it was flagged.
  EXPECT_EQ(TrackBar()->value(), Row[2].toInt());
  EXPECT_EQ(Frame().Left, Row[3].toInt());
  EXPECT_EQ(Frame().Top, Row[4].toInt());
  EXPECT_FALSE(Row[6].isEmpty());
  EXPECT_TRUE(Status().contains(Row[6])) << Status().toStdString();

  // 保存 writes the batch's file, never the photo.
  EXPECT_FALSE(QFile::exists(Out + QStringLiteral("/small.jpg")));
  Click("Button2");
  const QImage Written = ReadJpeg(Out + QStringLiteral("/small.jpg"));
  EXPECT_EQ(Written.size(), QSize(295, 413));
  QFile Original(PhotoPath("small.jpg"));
  ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
  EXPECT_EQ(Original.readAll(), SmallBefore);
  EXPECT_TRUE(Status().contains(Out + QStringLiteral("/small.jpg"))) << Status().toStdString();

  // Esc leaves: the folder, the fields and the photo shown before come back.
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Control<QWidget>("Image1"), Qt::Key_Escape);
  // All three photos are listed again, including face.jpg, which the review had left out.
  EXPECT_EQ(TForm_main::FileList().size(), 3);
  EXPECT_EQ(TForm_main::FileList()[TForm_main::CurIndex()], Shown);
  EXPECT_EQ(Presets()->currentText(), PresetBefore);
  EXPECT_EQ(Edit("Edit2")->text(), WidthBefore);
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

} // namespace
