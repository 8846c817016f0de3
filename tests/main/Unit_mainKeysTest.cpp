// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "jpegfixtures.h"
#include "kelGDI.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>
#include <functional>
#include <map>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// Sends key and wheel events to a shown, active window and checks what they change: the photo
// index, the zoom, the frame, the files on disk, the focus and the error boxes. The fixture opens
// three photos of one size, and Focus puts the keyboard on a named control first, because the same
// key may act on the photo or belong to a text field. Zoom changes are drawn later than they are
// taken, so tests that look at pixels or count error boxes call Settle first.
class Keys : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
      WriteJpeg(PhotoPath(Name), Pattern(400, 300));
    }
    Start(Photos.path());
    Form->show();
    // Focus and shortcuts work only in an active window, so no key is sent before this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  QWidget *Focus(const char *Name) const {
    // The zoom field's inner editor is reached through Spin(), while the other controls are found
    // by their object names.
    QWidget *Widget = QLatin1String(Name) == QLatin1String("Editor")
                          ? static_cast<QWidget *>(Spin()->Editor())
                          : Form->findChild<QWidget *>(QLatin1String(Name));
    EXPECT_NE(Widget, nullptr) << Name;
    Widget->setFocus();
    return Widget;
  }
};

// What a key did, seen from the outside.
struct TSeen {
  int Index;
  int Zoom;
  int FrameLeft;
  int FrameTop;
  // Compares all four values, so a key that changes something besides its expected effect fails
  // too.
  bool operator==(const TSeen &) const = default;
};

TEST_F(Keys, ShortcutsAndThePhotosOwnKeysWithoutStealingFromTextFields) {
  const auto Seen = [this] {
    return TSeen{TForm_main::CurIndex(), TrackBar()->value(), Frame().Left, Frame().Top};
  };
  const struct {
    const char *Focused;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Step;   // of the photo index
    int Zoom;   // change
    int Dx, Dy; // of the frame
  } Cases[] = {
      {"Edit1", Qt::Key_PageDown, Qt::NoModifier, 1, 0, 0, 0},
      {"Edit1", Qt::Key_PageUp, Qt::NoModifier, -1, 0, 0, 0},
      {"Image1", Qt::Key_PageDown, Qt::NoModifier, 1, 0, 0, 0},
      {"Image1", Qt::Key_Right, Qt::NoModifier, 1, 0, 0, 0},
      {"Image1", Qt::Key_Left, Qt::NoModifier, -1, 0, 0, 0},
      {"Image1", Qt::Key_Right, Qt::AltModifier, 0, 0, 1, 0},
      {"Image1", Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier, 0, 0, 0, 10},
      {"Image1", Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, 0, 0, -10, 0},
      {"Image1", Qt::Key_Up, Qt::AltModifier, 0, 0, 0, -1},
      {"Image1", Qt::Key_Minus, Qt::ControlModifier, 0, -1, 0, 0},
      {"Image1", Qt::Key_Plus, Qt::ControlModifier, 0, 1, 0, 0},
      {"Edit2", Qt::Key_Minus, Qt::ControlModifier, 0, -1, 0, 0},
      {"Edit2", Qt::Key_Equal, Qt::ControlModifier, 0, 1, 0, 0},
      // Text fields keep their keys.
      {"Edit2", Qt::Key_PageDown, Qt::NoModifier, 0, 0, 0, 0},
      {"Edit3", Qt::Key_Left, Qt::NoModifier, 0, 0, 0, 0},
      {"Edit4", Qt::Key_PageUp, Qt::NoModifier, 0, 0, 0, 0},
      {"Editor", Qt::Key_PageDown, Qt::NoModifier, 0, 0, 0, 0},
      {"Editor", Qt::Key_Down, Qt::NoModifier, 0, -1, 0, 0}, // the zoom field's own step
  };
  // Starts away from the zoom limits and with the frame dragged 20 pixels right and down, which
  // leaves room for the steps in both directions.
  SetZoom(50);
  Drag(QPoint(5, 5), QPoint(25, 25));
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << C.Focused << " key " << std::hex << C.Key << " mod " << C.Modifiers);
    // Read anew for each case, since the cases build on one another, and before Focus, so that a
    // change caused by focusing alone would show as well.
    const TSeen Before = Seen();
    QTest::keyClick(Focus(C.Focused), C.Key, C.Modifiers);
    const int Count = static_cast<int>(TForm_main::FileList().size());
    // Count is added because % keeps the sign in C++: from index 0 a step of -1 gives (0 - 1 + 3)
    // % 3 = 2, the last photo.
    EXPECT_EQ(Seen(), (TSeen{(Before.Index + C.Step + Count) % Count, Before.Zoom + C.Zoom,
                             Before.FrameLeft + C.Dx, Before.FrameTop + C.Dy}));
  }
  EXPECT_EQ(Edit("Edit2")->text(), "160") << "no key typed into a field by accident";
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(Keys, TheCommandKeys) {
  ChosenFolder = Other.path();
  SaveName = Other.filePath("copy.jpg");
  // Kept as bytes and not as pixels, so that the undo below has to bring back the very file and
  // not a newly encoded picture.
  const QByteArray Original = ReadFile(TForm_main::FileList()[0]);
  const QString Photo = TForm_main::FileList()[0];
  // Save As runs first, while the photo is still 400 by 300; the plain save then replaces it with
  // the 160 by 200 crop.
  QTest::keyClick(Focus("Image1"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QFile::exists(Other.filePath("copy.jpg"))) << "Ctrl+Shift+S saves as";
  QTest::keyClick(Focus("Image1"), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadJpeg(Photo).size(), QSize(160, 200)) << "Ctrl+S saves";
  QTest::keyClick(Focus("Edit4"), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ReadJpeg(Photo).size(), QSize(160, 200)) << "the quality field keeps Ctrl+Z";
  QTest::keyClick(Focus("Image1"), Qt::Key_Z, Qt::ControlModifier);
  QFile Restored(Photo);
  ASSERT_TRUE(Restored.open(QIODevice::ReadOnly));
  EXPECT_EQ(Restored.readAll(), Original) << "Ctrl+Z takes the save back";
  for (const char *Focused : {"Image1", "Edit1"}) {
    // Cleared so that the message left by the first round cannot pass for an answer to the second
    // key press.
    Control<QStatusBar>("StatusBar1")->clearMessage();
    QTest::keyClick(Focus(Focused), Qt::Key_F);
    EXPECT_EQ(Status(), QStringLiteral("正在自动定位……")) << "F places the frame from " << Focused;
  }
  QTest::keyClick(Focus("Image1"), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Edit("Edit1")->text(), Other.path()) << "Ctrl+O chooses a folder";
}

TEST_F(Keys, TheViewScrollsWithAFrameMovedByKey) {
  WriteJpeg(Other.filePath("big.jpg"), Pattern(1600, 1400));
  Form->OpenPath(Other.filePath("big.jpg"));
  Settle();
  const auto *Box = Control<QScrollArea>("ScrollBox1");
  // The view is moved to negative positions as it scrolls: at (-300, -200) the visible part begins
  // at (300, 200) of the photo.
  const auto Seen = [&] { return QRect(-View()->pos(), Box->viewport()->size()); };
  const auto FrameRect = [this] {
    const TSelectFrame F = Frame();
    // This QRect constructor includes both corners, hence the minus 1: from left 0 to a far corner
    // at x 160 the last column is 159 and the width 160.
    return QRect(QPoint(F.Left, F.Top), QPoint(F.Points[4].x - 1, F.Points[4].y - 1));
  };
  // A hundred presses of 10 pixels move the frame up to 1000, more than this height, so it would
  // leave the view if nothing scrolled.
  ASSERT_LT(Box->viewport()->height(), 1000) << "the photo must be larger than the view";
  Focus("Image1");
  for (const Qt::Key Key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
    for (int Press = 0; Press < 100; ++Press) {
      QTest::keyClick(View(), Key, Qt::AltModifier | Qt::ShiftModifier);
      ASSERT_TRUE(Seen().contains(FrameRect()))
          << "key " << Key << " press " << Press << ": frame at " << FrameRect().x() << ","
          << FrameRect().y();
    }
  }
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(Keys, TabGoesTheClerksWayShowsWhereItIsAndNeverScrollsThePhoto) {
  WriteJpeg(Other.filePath("big.jpg"), Pattern(1600, 1400));
  Form->OpenPath(Other.filePath("big.jpg"));
  Settle();
  auto *Box = Control<QScrollArea>("ScrollBox1");
  // From the middle, a scroll in either direction would move the view; at an end, one of them
  // would go unnoticed.
  Box->verticalScrollBar()->setValue(Box->verticalScrollBar()->maximum() / 2);
  Box->horizontalScrollBar()->setValue(Box->horizontalScrollBar()->maximum() / 2);
  const QPoint Scrolled = View()->pos();

  // With no widget focused, the pictures below are free of focus marks and can serve as the
  // baseline.
  QApplication::focusWidget()->clearFocus();
  std::map<QWidget *, QImage> Unfocused;
  for (QWidget *Widget : Form->findChildren<QWidget *>()) {
    if ((Widget->focusPolicy() & Qt::TabFocus) && Widget->isVisibleTo(Form.get())) {
      Unfocused[Widget] = Widget->grab().toImage();
    }
  }
  Edit("Edit1")->setFocus(Qt::TabFocusReason);
  QStringList Stops;
  QStringList Unseen;
  // The limit ends the test if the focus never comes back to Edit1.
  for (int Tab = 0; Tab < 40; ++Tab) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *Focused = QApplication::focusWidget();
    ASSERT_NE(Focused, nullptr);
    Stops << Focused->objectName();
    // A stop without a baseline picture has to fail here, since the lookup below would quietly add
    // an empty image for it.
    ASSERT_TRUE(Unfocused.count(Focused)) << Focused->objectName().toStdString();
    if (Focused->grab().toImage() == Unfocused[Focused]) {
      Unseen << Focused->objectName();
    }
    EXPECT_EQ(View()->pos(), Scrolled) << "after Tab to " << Focused->objectName().toStdString();
    if (Focused == Edit("Edit1")) {
      break;
    }
  }
  const QStringList Order{"Button1",   "ComboBox1", "ComboBox2", "Button7", "Editor",
                          "TrackBar1", "Edit2",     "Edit3",     "Edit4",   "Button2"};
  // Only the first ten stops have a fixed order. Of the rest, the test asks that the photo is
  // among them and that the round closes at Edit1.
  EXPECT_EQ(Stops.mid(0, Order.size()), Order) << Stops.join(u' ').toStdString();
  EXPECT_TRUE(Stops.contains("Image1"));
  EXPECT_FALSE(Stops.contains("ScrollBox1")) << "a stop that only scrolls the photo";
  EXPECT_EQ(Stops.back(), "Edit1") << "round the whole window";
  EXPECT_TRUE(Unseen.isEmpty()) << "no sign of focus: " << Unseen.join(u' ').toStdString();
}

TEST_F(Keys, AltGAndAltDGoToTheirListsWithTheCaptionsAsTheyWere) {
  const struct {
    Qt::Key Key;
    const char *List;
    const char *Caption;
    QString Text;
  } Cases[] = {{Qt::Key_G, "ComboBox1", "Label9", QStringLiteral("规格")},
               {Qt::Key_D, "ComboBox2", "Label10", QStringLiteral("底色")}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.List);
    for (const char *From : {"Image1", "Edit2"}) {
      // Starts from the photo and from a text field, where the letter could otherwise end up in
      // the text.
      QTest::keyClick(Focus(From), Case.Key, Qt::AltModifier);
      EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(Case.List)) << From;
    }
    EXPECT_EQ(Control<QLabel>(Case.Caption)->text(), Case.Text);
  }
  EXPECT_EQ(Edit("Edit2")->text(), "160") << "nothing typed";
}

TEST_F(Keys, TabReachesThePhoto) {
  Focus("Edit1");
  for (int Tab = 0; Tab < 40 && QApplication::focusWidget() != View(); ++Tab) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(QApplication::focusWidget(), View()) << "so the frame can be moved without a mouse";
}

TEST_F(Keys, CtrlWheelOverThePhotoZoomsTheWheelAloneDoesNot) {
  const auto Wheel = [this](int Delta, Qt::KeyboardModifiers Modifiers) {
    // The wheel movement is the angle delta, where 120 is one notch of a usual mouse wheel; the
    // pixel delta stays null.
    QWheelEvent Event(QPointF(10, 10), View()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, Delta), Qt::NoButton, Modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(View(), &Event);
  };
  SetZoom(50);
  Wheel(120, Qt::ControlModifier);
  EXPECT_EQ(TrackBar()->value(), 51);
  Wheel(-240, Qt::ControlModifier);
  EXPECT_EQ(TrackBar()->value(), 49);
  // Each half is too small for a step, so the zoom goes from 49 to 50 only if the first is
  // remembered until the second comes.
  Wheel(60, Qt::ControlModifier);
  Wheel(60, Qt::ControlModifier);
  EXPECT_EQ(TrackBar()->value(), 50) << "half notches add up";
  Wheel(120, Qt::NoModifier);
  EXPECT_EQ(TrackBar()->value(), 50);
  EXPECT_EQ(Spin()->Value(), 50);
}

TEST_F(Keys, OneActionOnAnUnreadablePhotoShowsOneBox) {
  ASSERT_TRUE(QFile::remove(TForm_main::FileList()[TForm_main::CurIndex()]));
  // Four ways to change the zoom, each a real change: 100 to 80, then 60, up to 61 and back to 60.
  const std::function<void()> Actions[] = {
      [this] { SetZoom(80); },
      [this] { Spin()->SetValue(60); },
      [this] { QTest::keyClick(Spin()->Editor(), Qt::Key_Up); },
      [this] { QTest::keyClick(Focus("Image1"), Qt::Key_Minus, Qt::ControlModifier); },
  };
  for (const auto &Action : Actions) {
    Boxes.clear();
    Action();
    Settle();
    // The slider and the number field follow each other, so one action passes through both and
    // must still report the missing file once.
    EXPECT_EQ(ErrorTexts().size(), 1) << ErrorTexts().join('\n').toStdString();
  }
}

} // namespace

namespace {

TEST_F(Keys, ZoomPositionsFasterThanRendersDrawOnlyTheLast) {
  const QString Shown = TForm_main::FileList()[TForm_main::CurIndex()];
  // Twenty presses take the zoom from 100 to 80, with no Settle between them.
  for (int Zoom = 99; Zoom >= 80; --Zoom) {
    QTest::keyClick(Focus("Image1"), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Spin()->Value(), Zoom) << "the number field follows every position";
  }
  Settle();
  // 80 percent of 400 by 300.
  EXPECT_EQ(View()->Bitmap().size(), QSize(320, 240));
  QImage Direct(320, 240, QImage::Format_RGB32);
  Direct.fill(Qt::white);
  DrawImageFileChecked(Shown, Direct, {0, 0}, {320, 0}, {0, 240});
  EXPECT_EQ(View()->Bitmap(), Direct) << "the last position, exactly as a render of it alone";

  // Each render of a photo that went away would say so: one box shows one render.
  ASSERT_TRUE(QFile::remove(Shown));
  Boxes.clear();
  for (int Step = 0; Step < 20; ++Step) {
    QTest::keyClick(Focus("Image1"), Qt::Key_Plus, Qt::ControlModifier);
  }
  Settle();
  // The twenty presses back to 100 leave one message, so the positions between were never
  // rendered.
  EXPECT_EQ(ErrorTexts(), QStringList{QStringLiteral("不能打开文件 ") + Shown});
  EXPECT_EQ(TrackBar()->value(), 100);
}

} // namespace
