// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window with 底色: a colour chooser that answers as the test says, and waits for the matte.

#include "MainWindowFixture.h"

#include <QComboBox>
#include <QFile>
#include <optional>

namespace quadrel::test {

class Background : public MainWindow {
protected:
  void StartWithColours(const QString &Folder) {
    Start(Folder);
    // The colour chooser answers as the test says; the fixture's Start sets the others.
    Form.reset();
    TMainDialogs Dialogs;
    Dialogs.SaveName = [this](QString &FileName) {
      FileName = SaveName;
      return !SaveName.isEmpty();
    };
    Dialogs.ChooseColour = [this](QRgb &Colour) {
      OfferedColour = Colour;
      if (!ChosenColour) {
        return false;
      }
      Colour = *ChosenColour;
      return true;
    };
    Form = std::make_unique<TForm_main>(Dialogs, Folder);
  }
  QComboBox *Colours() const { return Control<QComboBox>("ComboBox2"); }
  void Choose(int Index) {
    Colours()->setCurrentIndex(Index);
    Q_EMIT Colours()->activated(Index);
    Settle();
  }
  // Steps to the photo of that name; the folder lists its files in the file system's order.
  void ShowFile(const char *Name) {
    for (int Step = 0; Step < TForm_main::FileList().size(); ++Step) {
      if (TForm_main::FileList()[TForm_main::CurIndex()].endsWith(QLatin1String(Name))) {
        return;
      }
      Click("Button5");
    }
    FAIL() << Name;
  }
  bool WaitForMatte() {
    return QTest::qWaitFor([this] { return !Status().startsWith(QStringLiteral("正在")); }, 60000);
  }
  void CopyPortrait(const QString &From, const char *To) {
    ASSERT_TRUE(QFile::copy(From, PhotoPath(QString::fromLatin1(To))));
  }
  QByteArray SaveAs(const char *Name) {
    SaveName = Other.filePath(QString::fromLatin1(Name));
    Click("Button3");
    QFile File(SaveName);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Name;
    return File.readAll();
  }

  std::optional<QRgb> ChosenColour;
  QRgb OfferedColour = 0;
};

} // namespace quadrel::test
