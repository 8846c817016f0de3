// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchDialog.h"

#include "BatchFixtures.h"
#include "SizePresets.h"
#include "kelwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

// Drives the batch dialog through its own widgets, found by object name, and checks the settings
// it hands on, what a run shows and how it ends. A test opens the dialog on a fresh temporary
// folder, sets controls or clicks buttons, then reads Settings(), the labels or the written files.
// A hook takes the place of message boxes and stores their text, so a refusal can be checked
// without a box waiting for a click. The dialogs share one set of face models, made before the
// first test and dropped after the last.
class BatchDialog : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Models = std::make_shared<TFaceModels>(); }
  static void TearDownTestSuite() { Models.reset(); }

  // The hook captures this fixture, so the previous one is kept and has to be back in place before
  // the fixture goes.
  void SetUp() override {
    ASSERT_TRUE(Input.isValid());
    FPrevious = SetMessageBox(
        [this](TBoxKind, const QString &, const QString &Text) { Boxes.append(Text); });
  }
  // The dialog goes first, while the hook still stands: a box raised as it is destroyed lands in
  // Boxes instead of on the screen.
  void TearDown() override {
    Dialog.reset();
    SetMessageBox(FPrevious);
  }

  // Whatever Models the caller's options carry is replaced by the suite's. A second call destroys
  // the dialog before it.
  void Open(int Preset = 0, int Quality = 90, TBatchDialogOptions Options = {}) {
    Options.Models = Models;
    Dialog = std::make_unique<TBatchDialog>(Input.path(), Preset, Quality, nullptr, Options);
  }
  // An ASSERT cannot be used in a function that returns a value, so a wrong name or type is
  // reported by EXPECT and null still goes back to the caller.
  template <class T> T *Control(const char *Name) const {
    T *Found = Dialog->findChild<T *>(QLatin1String(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
  }
  QPushButton *Button(const char *Name) const { return Control<QPushButton>(Name); }
  QString Text(const char *Name) const { return Control<QLabel>(Name)->text(); }
  // Runs the event loop while it waits, so what the run posts to the dialog is delivered; false if
  // it still runs after 60 seconds.
  bool WaitForTheEnd() const {
    return QTest::qWaitFor([this] { return !Dialog->IsRunning(); }, 60000);
  }

  static std::shared_ptr<TFaceModels> Models;
  QTemporaryDir Input;
  std::unique_ptr<TBatchDialog> Dialog;
  // The text of each box raised since SetUp, oldest first.
  QStringList Boxes;

private:
  TMessageBoxFn FPrevious;
};

std::shared_ptr<TFaceModels> BatchDialog::Models;

TEST_F(BatchDialog, StartsWithTheWindowsFolderPresetQualityAndSizes) {
  // Preset 1 is 一寸 with its own 295 × 413, so the 200 × 250 passed here stays out of sight until
  // 自定义 is chosen.
  Open(1, 85, {QSize(200, 250), true, nullptr, std::nullopt, {}});
  EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("批量处理"));
  EXPECT_EQ(Control<QLineEdit>("FolderEdit")->text(), Input.path());
  EXPECT_EQ(Control<QComboBox>("PresetBox")->currentText(), QStringLiteral("一寸"));
  EXPECT_EQ(Control<QSpinBox>("WidthBox")->value(), 295);
  EXPECT_FALSE(Control<QSpinBox>("WidthBox")->isEnabled()) << "a preset's size is its own";
  EXPECT_EQ(Control<QSpinBox>("QualityBox")->value(), 85);
  EXPECT_TRUE(Control<QCheckBox>("AsShownCheck")->isChecked());
  TBatchSettings S = Dialog->Settings();
  EXPECT_EQ(S.InputFolder, Input.path());
  EXPECT_EQ((QSize(S.Width, S.Height)), QSize(295, 413));
  EXPECT_EQ(S.Dpi, 300);
  EXPECT_EQ(S.Quality, 85);
  EXPECT_TRUE(S.AsShown);
  EXPECT_EQ(OutputFolderOf(S), Input.filePath(QStringLiteral("证件照")));

  // 自定义 takes the window's own size, which can then be typed over.
  Control<QComboBox>("PresetBox")->setCurrentIndex(static_cast<int>(SizePresets().size()) - 1);
  EXPECT_TRUE(Control<QSpinBox>("WidthBox")->isEnabled());
  // Only the height is typed: the width keeps the 200 that came with the window's size, which
  // gives 200 × 260.
  Control<QSpinBox>("HeightBox")->setValue(260);
  S = Dialog->Settings();
  EXPECT_EQ((QSize(S.Width, S.Height)), QSize(200, 260));
  EXPECT_EQ(S.Dpi, 0);

  Control<QCheckBox>("OverwriteCheck")->setChecked(true);
  EXPECT_FALSE(Control<QLineEdit>("OutputEdit")->isEnabled()) << "overwriting writes in place";
  EXPECT_TRUE(Dialog->Settings().OverwriteOriginals);

  // No check unless asked for, and then against the preset chosen.
  EXPECT_FALSE(Control<QCheckBox>("CheckCheck")->isChecked());
  // S was read before the box is ticked and is a snapshot; a later change shows only in a new call
  // of Settings().
  EXPECT_FALSE(S.Check);
  Control<QCheckBox>("CheckCheck")->setChecked(true);
  EXPECT_TRUE(Dialog->Settings().Check);
  // The custom entry chosen above is the last in the list, and the settings point at that very
  // entry, not at a copy.
  EXPECT_EQ(Dialog->Settings().Preset, &SizePresets().back());
}

TEST_F(BatchDialog, APresetsFileSizeWindowFillsTheFieldsAndACustomSizeTakesMillimetres) {
  Open(0, 90);
  EXPECT_EQ(Control<QSpinBox>("MaxKbBox")->text(), QStringLiteral("不限"));
  EXPECT_FALSE(Dialog->Settings().Limit.IsSet()) << "no window by default";
  const auto Choose = [this](const QString &Name) {
    QComboBox *Box = Control<QComboBox>("PresetBox");
    Box->setCurrentIndex(Box->findText(Name));
  };
  Choose(QStringLiteral("美国签证 2 × 2 in"));
  // This preset sets no lower bound, 0, and an upper one of 234.
  EXPECT_EQ(Dialog->Settings().Limit, (TSizeLimit{0, 234}));
  Control<QSpinBox>("MaxKbBox")->setValue(300);
  EXPECT_EQ(Dialog->Settings().Limit, (TSizeLimit{0, 300})) << "the fields stay editable";
  Choose(QStringLiteral("一寸"));
  // 一寸 has no window of its own, so choosing it also drops the 300 typed by hand.
  EXPECT_FALSE(Dialog->Settings().Limit.IsSet());
  // The density shown is the one written.
  for (const TSizePreset &Preset : SizePresets().first(SizePresets().size() - 1)) {
    // Each preset but the last, the custom one, whose density is the user's to set.
    Choose(Preset.Name.toString());
    EXPECT_EQ(Control<QSpinBox>("DpiBox")->value(), Preset.Dpi);
    EXPECT_EQ(Dialog->Settings().Dpi, Preset.Dpi);
  }

  Choose(QStringLiteral("自定义"));
  Control<QSpinBox>("DpiBox")->setValue(300);
  // The unit is changed before the numbers are typed, so 35 and 45 are taken as millimetres. At
  // 300 dpi, 35 / 25.4 × 300 = 413.4 and 45 / 25.4 × 300 = 531.5 (531.496), which round to 413 and
  // 531.
  Control<QComboBox>("UnitBox")->setCurrentIndex(1);
  EXPECT_EQ(Control<QSpinBox>("WidthBox")->suffix(), QStringLiteral(" 毫米"));
  Control<QSpinBox>("WidthBox")->setValue(35);
  Control<QSpinBox>("HeightBox")->setValue(45);
  const TBatchSettings S = Dialog->Settings();
  EXPECT_EQ((QSize(S.Width, S.Height)), QSize(413, 531));
  EXPECT_EQ(S.Dpi, 300);
  Control<QComboBox>("UnitBox")->setCurrentIndex(0);
  EXPECT_EQ(Control<QSpinBox>("WidthBox")->value(), 413) << "back in pixels, the same size";
  // A custom size in pixels carries no density: 0 is reported although 300 was set for the
  // millimetres.
  EXPECT_EQ(Dialog->Settings().Dpi, 0);
}

TEST_F(BatchDialog, SheetsAreAskedForWithAPaper) {
  Open();
  EXPECT_EQ(Control<QComboBox>("SheetBox")->currentText(), QStringLiteral("不排版"));
  // A null paper stands for no sheets.
  EXPECT_EQ(Dialog->Settings().SheetPaper, nullptr);
  Control<QComboBox>("SheetBox")->setCurrentText(QStringLiteral("5寸"));
  Control<QCheckBox>("SheetMixCheck")->setChecked(true);
  const TBatchSettings S = Dialog->Settings();
  ASSERT_NE(S.SheetPaper, nullptr);
  EXPECT_EQ(S.SheetPaper->Name, u"5寸");
  EXPECT_TRUE(S.SheetMix);
}

TEST_F(BatchDialog, ARunShowsItsCountAndSummaryAndTheFlaggedOnesCanBeReviewed) {
  const test::TBatchPhotos Photos = test::WriteBatchPhotos(Input.path());
  Open();
  Dialog->show();
  EXPECT_FALSE(Button("ReviewButton")->isEnabled());
  Button("StartButton")->click();
  // No event loop has run since the click, so the run and the locked controls must be in place by
  // the time the click returns.
  EXPECT_TRUE(Dialog->IsRunning());
  EXPECT_FALSE(Button("StartButton")->isEnabled());
  EXPECT_TRUE(Button("CancelButton")->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>("FolderEdit")->isEnabled()) << "settings hold while it runs";
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
  // Failed photos count as done: 2 written, 3 to check and 2 failed make 7.
  EXPECT_EQ(Text("CountLabel"), QStringLiteral("7 / 7"));
  EXPECT_EQ(Control<QProgressBar>("ProgressBar")->value(), 7);
  const QString Summary = Control<QPlainTextEdit>("SummaryEdit")->toPlainText();
  EXPECT_TRUE(Summary.contains(QStringLiteral("已写出 2 张，待检查 3 张，失败 2 张")))
      << Summary.toStdString();
  auto *SummaryBox = Control<QPlainTextEdit>("SummaryEdit");
  // The dialog takes its new size on the event loop.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return SummaryBox->verticalScrollBar()->maximum() == 0; }, 2000))
      << "every line of the summary in sight, " << SummaryBox->document()->lineCount()
      << " in a box " << SummaryBox->height() << " high";
  // The order is compared as well as the names.
  EXPECT_EQ(Dialog->FlaggedPhotos(),
            QStringList({Photos.AstronautSmall, Photos.Cat, Photos.TwoFaces}));
  ASSERT_TRUE(Button("ReviewButton")->isEnabled());
  EXPECT_TRUE(Button("StartButton")->isEnabled());
  // An accepted dialog is how the caller learns that the flagged photos are to be reviewed;
  // closing gives Rejected.
  Button("ReviewButton")->click();
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
}

TEST_F(BatchDialog, WhileItRunsItShowsTheCountTheCurrentPhotoAndTheTimeLeft) {
  test::WriteCopies(Input.path(), 10);
  Open();
  // One job draws the run out. Both waits below have to catch their label while it lasts, since
  // the time left is empty again at the end.
  Control<QSpinBox>("JobsBox")->setValue(1);
  Button("StartButton")->click();
  EXPECT_TRUE(QTest::qWaitFor([this] { return Text("CurrentLabel").startsWith("photo-"); }, 30000));
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return Text("TimeLeftLabel").startsWith(QStringLiteral("还要 ")); }, 30000));
  // Just the total is checked, as the number before it may grow between two looks.
  EXPECT_TRUE(Text("CountLabel").endsWith(QStringLiteral(" / 10")))
      << Text("CountLabel").toStdString();
  EXPECT_EQ(Control<QProgressBar>("ProgressBar")->maximum(), 10);
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_EQ(Text("CountLabel"), QStringLiteral("10 / 10"));
  EXPECT_TRUE(Text("TimeLeftLabel").isEmpty());
}

TEST_F(BatchDialog, CancelAndEscapeStopTheRunAndTheDialogStaysToSayWhatWasDone) {
  test::WriteCopies(Input.path(), 6);
  Open();
  Dialog->show();
  Button("StartButton")->click();
  // Escape while it runs cancels instead of closing.
  QTest::keyClick(Dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_FALSE(Button("CancelButton")->isEnabled()) << "asked once";
  // Cancelling does not end the run at once, so the report and summary are read only after it has
  // stopped.
  ASSERT_TRUE(WaitForTheEnd());
  ASSERT_TRUE(Dialog->Report().has_value());
  EXPECT_TRUE(Dialog->Report()->Cancelled);
  EXPECT_TRUE(
      Control<QPlainTextEdit>("SummaryEdit")->toPlainText().contains(QStringLiteral("已取消")));
  EXPECT_TRUE(Dialog->isVisible());
  Button("CloseButton")->click();
  EXPECT_EQ(Dialog->result(), QDialog::Rejected);
}

// Two refusals in turn, each adding one box. The folder is put right before the name is spoilt, so
// the second box can only come from the name.
TEST_F(BatchDialog, SettingsThatCannotBeUsedAreToldAndNothingRuns) {
  Open();
  Control<QLineEdit>("FolderEdit")->setText(Input.filePath(QStringLiteral("missing")));
  Button("StartButton")->click();
  EXPECT_FALSE(Dialog->IsRunning());
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes.front().startsWith(QStringLiteral("照片文件夹不存在")))
      << Boxes.front().toStdString();
  Control<QLineEdit>("FolderEdit")->setText(Input.path());
  Control<QLineEdit>("NameEdit")->setText(QStringLiteral("photo"));
  Button("StartButton")->click();
  EXPECT_FALSE(Dialog->IsRunning());
  EXPECT_EQ(Boxes.size(), 2);
}

TEST_F(BatchDialog, ClosingWhileItRunsStopsTheRunAndWaitsForIt) {
  test::WriteCopies(Input.path(), 8);
  Open();
  Button("StartButton")->click();
  // Goes while its workers run: they finish the photo in hand and stop.
  Dialog.reset();
  // Delivers what the workers may still have posted, so a call reaching the destroyed dialog would
  // show up here.
  QCoreApplication::processEvents();
  const QStringList Written =
      QDir(Input.filePath(QStringLiteral("证件照"))).entryList({"*.jpg"}, QDir::Files);
  // Fewer than the eight copies shows the run was cut short. None at all passes too, since a
  // missing folder lists as empty.
  EXPECT_LT(Written.size(), 8);
}

} // namespace
} // namespace quadrel
