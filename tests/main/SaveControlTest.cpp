// SPDX-License-Identifier: GPL-3.0-or-later
// The save controller built without the window: it is handed the fields, the view and the
// working state, and what it does comes back as its signals.
#include "SaveControl.h"

#include "MainFields.h"
#include "MainWindowFixture.h"
#include "PhotoView.h"
#include "ViewControl.h"
#include "WorkingState.h"
#include "kelViewCache.h"
#include "kelViewSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>

using namespace quadrel;
using namespace quadrel::test;

namespace {

// A file that can't be opened gives an empty array, so a photo that went missing shows up as a
// mismatch with its earlier bytes.
QByteArray Contents(const QString &FileName) {
  QFile File(FileName);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The order of the members matters, since C++ builds them as declared: Fields takes the addresses
// of the widgets above it, View is built from Fields, Image, State and Cache, and Save from those
// and View. Destruction runs the other way, so Save goes first.
class SaveAlone : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Photos.isValid());
    FPrevious =
        SetMessageBox([this](TBoxKind, const QString &, const QString &Text) { Boxes << Text; });
    for (const TSizePreset &P : SizePresets()) {
      Preset.addItem(P.Name.toString());
    }
    Preset.setCurrentIndex(Preset.count() - 1);
    // The range has to be set before the value: a new QSlider ends at 99, and setValue(100) would
    // be cut to that.
    Zoom.setRange(0, MaxZoom);
    Zoom.setValue(100);
    Folder.setText(Photos.path());
    // The photo must be on disk before the list names it and ShowPhoto(0) shows it. The frame's
    // 160 and 200 match the texts in Width and Height, the size both tests expect of the saved
    // file.
    WriteJpeg(Photo, Pattern(300, 300));
    State.NewList({Photo});
    Image.SetFrameDrawer(&State.Selector());
    State.Selector().SetFrameRect(10, 20, 160, 200);
    View.ShowPhoto(0);
  }
  // The handler set in SetUp captures this fixture, so the previous one goes back before the
  // fixture is destroyed.
  void TearDown() override { SetMessageBox(FPrevious); }

  QTemporaryDir Photos;
  const QString Photo = Photos.filePath(QStringLiteral("p.jpg"));
  QStringList Boxes;
  QLineEdit Folder, Width{QStringLiteral("160")}, Height{QStringLiteral("200")},
      Quality{QStringLiteral("90")}, MinKb, MaxKb;
  QComboBox Preset, Background;
  QCheckBox Automatic, AsShown;
  QSlider Zoom;
  TMainFields Fields{{&Folder, &Width, &Height, &Quality, &MinKb, &MaxKb, &Preset, &Background,
                      &Automatic, &AsShown, &Zoom}};
  TPhotoView Image;
  TWorkingState State;
  TViewCache Cache;
  TViewControl View{Fields, Image, State, Cache};
  QString SaveName;
  // This stands in for asking the user for a name: it hands over SaveName, and while that is empty
  // it returns false, as if no name was given.
  TSaveControl Save{Fields, Image, View, State, Cache, [this](QString &Name) {
                      Name = SaveName;
                      return !Name.isEmpty();
                    }};

private:
  TMessageBoxFn FPrevious;
};

TEST_F(SaveAlone, ASaveOverThePhotoAndItsUndoAreAnnounced) {
  // Read before SaveOver replaces the file, since Undo must bring back these exact bytes, not
  // merely a similar picture.
  const QByteArray Original = Contents(Photo);
  QSignalSpy Saved(&Save, &TSaveControl::Saved);
  QSignalSpy Undo(&Save, &TSaveControl::UndoAvailable);
  QSignalSpy Status(&Save, &TSaveControl::Status);

  Save.SaveOver();
  EXPECT_EQ(Boxes, QStringList{QStringLiteral("保存完毕")});
  EXPECT_EQ(ReadJpeg(Photo).size(), QSize(160, 200));
  ASSERT_EQ(Saved.count(), 1);
  EXPECT_EQ(Saved[0][0].toString(), Photo);
  const QString Said = Saved[0][1].toString();
  EXPECT_TRUE(Said.startsWith(QStringLiteral("已保存到 ") + Photo)) << Said.toStdString();
  ASSERT_EQ(Status.count(), 1);
  EXPECT_EQ(Status[0][0].toString(), Said) << "what the save tells the check is what it said";
  ASSERT_EQ(Undo.count(), 1);
  EXPECT_TRUE(Undo[0][0].toBool());
  EXPECT_TRUE(Image.ShownFrame().has_value()) << "the frame is drawn again after the copy";

  Save.Undo();
  EXPECT_EQ(Contents(Photo), Original);
  // The spy keeps counting from the save: entry 0 is its true, entry 1 the false that Undo sends.
  ASSERT_EQ(Undo.count(), 2);
  EXPECT_FALSE(Undo[1][0].toBool()) << "nothing is left to take back";
  EXPECT_EQ(Status.last()[0].toString(), QStringLiteral("已恢复原照片：%1").arg(Photo));
}

TEST_F(SaveAlone, ASaveAsOfABareNameGoesIntoThePhotoFolderAndLeavesNothingToUndo) {
  QSignalSpy Saved(&Save, &TSaveControl::Saved);
  QSignalSpy Undo(&Save, &TSaveControl::UndoAvailable);
  SaveName = QStringLiteral("crop");
  Save.SaveAs();
  const QString Written = Photos.filePath(QStringLiteral("crop.jpg"));
  EXPECT_EQ(ReadJpeg(Written).size(), QSize(160, 200));
  ASSERT_EQ(Saved.count(), 1);
  EXPECT_EQ(Saved[0][0].toString(), Written);
  EXPECT_EQ(Undo.count(), 0) << "no file was replaced";
}

} // namespace
