// SPDX-License-Identifier: GPL-3.0-or-later
#include "CropEngine.h"
#include "MainWindowFixture.h"
#include "PortraitFixtures.h"
#include "SizePresets.h"
#include "jpegfixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>

using namespace quadrel;
using namespace quadrel::test;

namespace {

struct TSaveCase {
  const char *Name;
  int Zoom;
  QPoint Frame;       // where the frame is dragged to, in view pixels
  const char *Preset; // or nullptr for Size
  QSize Size;
  int Quality;
};

// The window's saves against the engine, byte for byte: the photo drawn at the zoom, the frame
// dragged there with the mouse, the size from a preset (with its print density) or typed.
class CropVsSave : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    // Large enough that low zooms decode at a reduced DCT scale and then average.
    ASSERT_TRUE(
        WriteFile(PhotoPath("p.jpg"), EncodeJpeg(Pattern(1500, 1100), TJpegKind::Baseline, 92)));
    Start(Photos.path());
  }

  void SetUp(const TSaveCase &C) {
    if (C.Preset != nullptr) {
      auto *Presets = Control<QComboBox>("ComboBox1");
      const int Index = Presets->findText(QString::fromUtf8(C.Preset));
      ASSERT_GE(Index, 0);
      Presets->setCurrentIndex(Index);
      Q_EMIT Presets->activated(Index);
    } else {
      Edit("Edit2")->setText(QString::number(C.Size.width()));
      Edit("Edit3")->setText(QString::number(C.Size.height()));
    }
    Edit("Edit4")->setText(QString::number(C.Quality));
    TrackBar()->setValue(C.Zoom);
    // Grab the frame inside and move it by the distance to where it should go.
    const TSelectFrame Before = Frame();
    const QPoint Grab(Before.Left + 5, Before.Top + 5);
    Drag(Grab, Grab + C.Frame - QPoint(Before.Left, Before.Top));
    ASSERT_EQ(QPoint(Frame().Left, Frame().Top), C.Frame);
  }

  // What the engine writes for the window's current photo, zoom, frame, size and quality.
  QByteArray EngineBytes(const char *Name, const QString &Photo) {
    const TSelectFrame F = Frame();
    const int Width = Edit("Edit2")->text().toInt();
    const int Height = Edit("Edit3")->text().toInt();
    const auto *Presets = Control<QComboBox>("ComboBox1");
    const int Dpi = SizePresets()[static_cast<std::size_t>(Presets->currentIndex())].Dpi;
    const TRenderedCrop Crop = RenderCrop({Photo,
                                           TrackBar()->value(),
                                           {F.Left, F.Top, F.Points[4].x, F.Points[4].y},
                                           Width,
                                           Height,
                                           Control<QCheckBox>("CheckBox2")->isChecked()});
    EXPECT_TRUE(Crop.Crop.AnyPhotoPixel);
    const QString Path = Other.filePath(QString::fromLatin1(Name));
    SaveCrop(Crop.Crop.Picture, Edit("Edit4")->text().toInt(), Dpi, Path, nullptr);
    return test::ReadFile(Path);
  }
};

const TSaveCase SaveCases[] = {
    {"full size, inside", 100, {400, 300}, nullptr, {160, 200}, 100},
    {"half size, the DCT scale exactly", 50, {100, 120}, "居民身份证", {}, 90},
    {"averaged down from half scale", 37, {33, 17}, "一寸", {}, 75},
    {"averaged down from a quarter", 21, {0, 0}, nullptr, {301, 199}, 95},
    {"partly off the left and top", 43, {-60, -35}, "护照/签证 (35 × 45)", {}, 88},
    {"partly off the right and bottom", 30, {300, 200}, nullptr, {200, 200}, 60},
    {"larger than the view", 12, {-20, -10}, "美国签证 2 × 2 in", {}, 92},
    {"an eighth, odd sizes", 9, {7, 3}, nullptr, {97, 61}, 1},
};

TEST_F(CropVsSave, SaveAsWritesWhatTheEngineWrites) {
  for (const TSaveCase &C : SaveCases) {
    SCOPED_TRACE(C.Name);
    SetUp(C);
    SaveName = Other.filePath(QStringLiteral("window.jpg"));
    Click("Button3");
    ASSERT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join("\n").toStdString();
    const QByteArray Window = test::ReadFile(SaveName);
    ASSERT_FALSE(Window.isEmpty());
    EXPECT_TRUE(Window == EngineBytes("engine.jpg", PhotoPath("p.jpg"))) << "the files differ";
  }
}

TEST_F(CropVsSave, SaveOverThePhotoWritesWhatTheEngineWrites) {
  SetUp({"save", 47, {-25, 60}, "二寸", {}, 83});
  const QByteArray Engine = EngineBytes("engine.jpg", PhotoPath("p.jpg"));
  Click("Button2");
  ASSERT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join("\n").toStdString();
  EXPECT_TRUE(test::ReadFile(PhotoPath("p.jpg")) == Engine);
}

TEST_F(CropVsSave, ATurnedPhotoShownAsTakenIsCutAsTheWindowCutsIt) {
  // A phone photo stored lying down: its tag says how to stand it up.
  const QImage Stored = Pattern(900, 700);
  for (const int Orientation : {6, 8, 3, 2, 5}) {
    SCOPED_TRACE(Orientation);
    QTemporaryDir Folder;
    const QString Path = Folder.filePath("t.jpg");
    ASSERT_TRUE(
        WriteFile(Path, WithOrientation(EncodeJpeg(Stored, TJpegKind::Baseline, 90), Orientation)));
    Form.reset();
    Start(Folder.path());
    Control<QCheckBox>("CheckBox2")->setChecked(true);
    SetUp({"turned", 41, {-12, 30}, "一寸", {}, 90});
    SaveName = Other.filePath(QStringLiteral("window.jpg"));
    Click("Button3");
    ASSERT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join("\n").toStdString();
    EXPECT_TRUE(test::ReadFile(SaveName) == EngineBytes("engine.jpg", Path));
  }
}

} // namespace
