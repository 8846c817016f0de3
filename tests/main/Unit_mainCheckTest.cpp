// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckDialog.h"
#include "MainWindowFixture.h"
#include "PhotoCheck.h"
#include "PortraitFixtures.h"

#include <QComboBox>
#include <QFile>
#include <QStatusBar>
#include <QTableWidget>

using namespace quadrel;
using namespace quadrel::test;

namespace {

class CheckInTheWindow : public MainWindow {
protected:
  // The astronaut three times enlarged, placed for 二寸 by 自动定位.
  void Placed() {
    const QImage Photo = ReadPhoto(Astronaut().Path);
    ASSERT_TRUE(WriteFile(
        PhotoPath("astronaut.jpg"),
        Jpeg(Photo.scaled(Photo.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
    Start(Photos.path());
    Choose(QStringLiteral("二寸"));
    Click("Button7");
    ASSERT_TRUE(WaitWhile(QStringLiteral("正在自动定位")));
  }
  // Checks and placements run on workers; the status line says when a result has come in.
  bool WaitWhile(const QString &Busy) {
    return QTest::qWaitFor([&] { return !Status().startsWith(Busy); }, 60000);
  }
  bool WaitForCheck() {
    return QTest::qWaitFor([this] { return Status().contains(QStringLiteral("规格检查")); }, 60000);
  }
  // The engine's own report of a file.
  static TCheckReport Checked(const QString &File) {
    TPhotoChecker Checker(std::make_shared<TFaceModels>());
    for (const TSizePreset &Preset : SizePresets()) {
      if (Preset.Name == u"二寸") {
        return Checker.Check(File, CheckRulesOf(Preset, 0, 0));
      }
    }
    return {};
  }
};

TEST_F(CheckInTheWindow, TheButtonShowsTheReportOfTheCropAsSaveWouldWriteIt) {
  Placed();
  Click("Button11");
  EXPECT_EQ(Status(), QStringLiteral("正在检查规格……"));
  ASSERT_TRUE(WaitForCheck()) << Status().toStdString();
  auto *Dialog = Form->findChild<TCheckDialog *>(QStringLiteral("CheckDialog"));
  ASSERT_NE(Dialog, nullptr);
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("规格检查"));

  // The crop as Save As writes it gets the same report from the engine.
  SaveName = Other.filePath("out.jpg");
  Click("Button3");
  const TCheckReport Engine = Checked(Other.filePath("out.jpg"));
  ASSERT_TRUE(Engine.Error.isEmpty()) << Engine.Error.toStdString();
  const auto *Table = Dialog->findChild<QTableWidget *>(QStringLiteral("CheckTable"));
  ASSERT_EQ(Table->rowCount(), static_cast<int>(Engine.Items.size()));
  for (int Row = 0; Row < Table->rowCount(); ++Row) {
    const TCheckItem &Item = Engine.Items[static_cast<std::size_t>(Row)];
    EXPECT_EQ(Table->item(Row, 0)->text(), Item.Name);
    EXPECT_EQ(Table->item(Row, 1)->text(), Item.Measured);
    EXPECT_EQ(Table->item(Row, 2)->text(), Item.Required);
    EXPECT_EQ(Table->item(Row, 3)->text(),
              Item.Passed ? QStringLiteral("通过") : QStringLiteral("不通过"));
  }
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

TEST_F(CheckInTheWindow, ASaveWithAPresetAddsTheCountOfFailedItemsToTheStatusLine) {
  Placed();
  Click("Button2");
  ASSERT_TRUE(WaitForCheck()) << Status().toStdString();
  const TCheckReport Engine = Checked(PhotoPath("astronaut.jpg"));
  EXPECT_EQ(Status(), QStringLiteral("已保存到 %1；原照片已放入回收站，可以撤销这次保存；")
                              .arg(PhotoPath("astronaut.jpg")) +
                          CheckSummary(Engine));

  // A save as to a new file says where it went, then the check's line.
  SaveName = Other.filePath("new.jpg");
  Click("Button3");
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return Status().contains(QStringLiteral("规格检查")); }, 60000))
      << Status().toStdString();
  EXPECT_TRUE(Status().startsWith(QStringLiteral("已保存到 %1；").arg(SaveName)));
}

// The report of the rules asked for must not stand under another preset's name.
TEST_F(CheckInTheWindow, AReportOvertakenByAnotherPresetIsDropped) {
  Placed();
  Click("Button11");
  Choose(QStringLiteral("一寸"));
  EXPECT_EQ(Status(), QStringLiteral("正在检查规格……"));
  ASSERT_TRUE(WaitWhile(QStringLiteral("正在检查规格")))
      << "the dropped check still shows as running";
  EXPECT_FALSE(Status().contains(QStringLiteral("规格检查"))) << Status().toStdString();
  EXPECT_EQ(Form->findChild<TCheckDialog *>(), nullptr);

  // The rules chosen now are checked as always.
  Click("Button11");
  ASSERT_TRUE(WaitForCheck()) << Status().toStdString();
  auto *Dialog = Form->findChild<TCheckDialog *>(QStringLiteral("CheckDialog"));
  ASSERT_NE(Dialog, nullptr);
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_TRUE(ErrorTexts().isEmpty()) << ErrorTexts().join('\n').toStdString();
}

// The 600 px frame of 美国签证 over a 512 px photo at 100 %: the white beyond it is padding, in the
// save's check and in 规格检查's dialog alike.
TEST_F(CheckInTheWindow, AFramePastThePhotosEdgeFailsForItsPadding) {
  ASSERT_TRUE(QFile::copy(Astronaut().Path, PhotoPath("astronaut.jpg")));
  Start(Photos.path());
  Choose(QStringLiteral("美国签证 2 × 2 in"));
  SaveName = Other.filePath("padded.jpg");
  Click("Button3");
  ASSERT_TRUE(WaitForCheck()) << Status().toStdString();
  const QString Summary = Status().section(QStringLiteral("规格检查："), 1);
  EXPECT_TRUE(Summary.contains(QStringLiteral("取景框超出照片"))) << Status().toStdString();

  Click("Button11");
  ASSERT_TRUE(WaitForCheck()) << Status().toStdString();
  const auto *Table = Form->findChild<QTableWidget *>(QStringLiteral("CheckTable"));
  ASSERT_NE(Table, nullptr);
  const QList<QTableWidgetItem *> Found =
      Table->findItems(QStringLiteral("取景框超出照片"), Qt::MatchExactly);
  ASSERT_EQ(Found.size(), 1);
  EXPECT_TRUE(Table->item(Found.front()->row(), 1)->text().startsWith(QStringLiteral("空白占 ")));
  EXPECT_EQ(Table->item(Found.front()->row(), 3)->text(), QStringLiteral("不通过"));
}

TEST_F(CheckInTheWindow, WithTheUsersOwnSizeASaveSaysWhatItAlwaysSaid) {
  WriteJpeg(PhotoPath("p.jpg"), Pattern(800, 800));
  Start(Photos.path());
  ASSERT_EQ(Presets()->currentText(), QStringLiteral("自定义"));
  Click("Button2");
  const QString Said =
      QStringLiteral("已保存到 %1；原照片已放入回收站，可以撤销这次保存").arg(PhotoPath("p.jpg"));
  EXPECT_EQ(Status(), Said);
  QTest::qWait(500);
  EXPECT_EQ(Status(), Said);
  EXPECT_EQ(Form->findChild<TCheckDialog *>(), nullptr);
}

TEST_F(CheckInTheWindow, WithoutAPhotoThereIsNothingToCheck) {
  Start(Photos.path());
  Click("Button11");
  EXPECT_EQ(Status(), QStringLiteral("没有照片，不能检查"));
  EXPECT_TRUE(ErrorTexts().isEmpty());
}

} // namespace
