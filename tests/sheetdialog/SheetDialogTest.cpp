// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetDialog.h"

#include "PdfPage.h"
#include "QtPoolWatch.h"
#include "SheetPreview.h"
#include "kelTrash.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace quadrel {
namespace {

// A crop of 295 x 413 pixels, 一寸 at 300 dpi, with a ramp that tells its pixels apart.
QImage Crop() {
  QImage Picture(295, 413, QImage::Format_RGB888);
  for (int Y = 0; Y < Picture.height(); ++Y) {
    for (int X = 0; X < Picture.width(); ++X) {
      Picture.setPixel(X, Y, qRgb(X * 255 / Picture.width(), Y * 255 / Picture.height(), 90));
    }
  }
  return Picture;
}

QByteArray ReadAll(const QString &FileName) {
  QFile File(FileName);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The frame marker that starts the first scan: 0xC0 for baseline, 0xC2 progressive.
int FrameMarker(const QByteArray &Jpeg) {
  for (qsizetype At = 2; At + 4 <= Jpeg.size();) {
    const auto Marker = static_cast<unsigned char>(Jpeg[At + 1]);
    if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC) {
      return Marker;
    }
    At += 2 + (static_cast<unsigned char>(Jpeg[At + 2]) << 8 |
               static_cast<unsigned char>(Jpeg[At + 3]));
  }
  return 0;
}

class SheetDialog : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Folder.isValid()); }

  void Open(int CropDpi = 300, const QString &Offer = QStringLiteral("p-排版.jpg")) {
    TSheetDialogHooks Hooks;
    Hooks.SaveName = [this](QString &FileName) {
      Offered = FileName;
      OfferedFolderThere = QFileInfo(FileName).dir().exists();
      if (SaveName.isEmpty()) {
        return false;
      }
      FileName = SaveName;
      return true;
    };
    Hooks.ChoosePrinter = [this](QPrinter &Printer) {
      if (PdfName.isEmpty()) {
        return false;
      }
      Printer.setOutputFormat(QPrinter::PdfFormat);
      Printer.setOutputFileName(PdfName);
      return true;
    };
    Hooks.Status = [this](const QString &Text) { Said.append(Text); };
    Hooks.Trash = &Trash;
    Hooks.ConfirmPrint = [this](const QString &Text) {
      Asked.append(Text);
      return ConfirmPrint;
    };
    Dialog = std::make_unique<TSheetDialog>(nullptr, TSheetSource{Crop(), CropDpi, 95},
                                            Folder.filePath(Offer), Hooks);
    ASSERT_TRUE(Settled());
  }
  template <class T> T *Control(const char *Name) const {
    T *Found = Dialog->findChild<T *>(QLatin1String(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
  }
  QComboBox *Papers() const { return Control<QComboBox>("ComboBox1"); }
  QComboBox *Densities() const { return Control<QComboBox>("ComboBox2"); }
  QDoubleSpinBox *Side(const char *Name) const { return Control<QDoubleSpinBox>(Name); }
  QSpinBox *Copies() const { return Control<QSpinBox>("SpinEdit3"); }
  QCheckBox *CutLines() const { return Control<QCheckBox>("CheckBox1"); }
  void Click(const char *Name) const { Control<QPushButton>(Name)->click(); }
  bool Settled() const {
    return QTest::qWaitFor([this] { return !Dialog->PreviewBehind(); }, 10000);
  }

  QTemporaryDir Folder;
  QTemporaryDir TrashHome;
  TTrash Trash{TrashHome.path()};
  std::unique_ptr<TSheetDialog> Dialog;
  QString SaveName;
  QString PdfName;
  QString Offered;
  QStringList Said;
  bool OfferedFolderThere = false; // as the file dialog opened
  QStringList Asked;               // before printing
  bool ConfirmPrint = true;
};

// A crop four times its print size is scaled down for every sheet, off the GUI thread in the
// preview: on the thread it was given, not spread over Qt's pool.
TEST(SheetOnWorkers, ScalingTheCopiesTakesNoThreadsOfQtsPool) {
  QImage Big(1200, 1680, QImage::Format_RGB32);
  Big.fill(Qt::darkCyan);
  const TSheetSource Source{Big, 1200, 90};
  const TSheetLayout Layout = LayOutCopies(TSheetRequest{}, Source);
  ASSERT_FALSE(Layout.Cells.empty());
  ASSERT_LT(Layout.Copy.width(), Big.width() / 2);
  QImage Sheet;
  EXPECT_LE(test::MostQtPoolThreadsDuring([&] { Sheet = RenderCopies(Layout, Source, true); }), 1);
  EXPECT_EQ(Sheet.size(), Layout.Paper);

  QObject Owner;
  std::optional<TSheetPicture> Shown;
  TSheetPreview Preview(&Owner, [&](const TSheetPicture &Picture) { Shown = Picture; });
  int Most = 0;
  Preview.Render(Layout, Source, true, QSize(900, 1300));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Most = std::max(Most, QThreadPool::globalInstance()->activeThreadCount());
        return Shown.has_value();
      },
      10000));
  EXPECT_LE(Most, 1);
  EXPECT_FALSE(Shown->Picture.isNull()) << Shown->Error.toStdString();
}

TEST_F(SheetDialog, OpensOnSixInchPaperAt300DpiFullOfCopiesWithCutLines) {
  Open();
  EXPECT_EQ(Papers()->currentText(), QStringLiteral("6寸（102.0 × 152.0 mm）"));
  EXPECT_EQ(Papers()->itemText(Papers()->count() - 1), QStringLiteral("自定义"));
  EXPECT_FALSE(Side("SpinEdit1")->isEnabled());
  EXPECT_EQ(Densities()->currentText(), QStringLiteral("300 dpi"));
  EXPECT_EQ(Copies()->text(), QStringLiteral("放满"));
  EXPECT_TRUE(CutLines()->isChecked());
  const TSheetRequest Request = Dialog->Request();
  EXPECT_EQ(Request.PaperWidthMm, 102);
  EXPECT_EQ(Request.PaperHeightMm, 152);
  EXPECT_EQ(Request.Dpi, 300);
  EXPECT_EQ(Request.Copies, 0);
  // 25 x 35 mm copies, 2 mm apart inside 3 mm margins: 3 across and 4 down.
  EXPECT_EQ(Dialog->Layout().Paper, QSize(1205, 1795));
  EXPECT_EQ(Dialog->Layout().Cells.size(), 12U);
  EXPECT_EQ(Control<QLabel>("Label6")->text(), QStringLiteral("每张 25.0 × 35.0 mm，共 12 张"));
  // The whole paper, fitted into the preview's box.
  const QImage Preview = Dialog->Preview();
  ASSERT_FALSE(Preview.isNull());
  EXPECT_NEAR(static_cast<double>(Preview.width()) / Preview.height(), 1205.0 / 1795, 0.01);
  EXPECT_LE(Preview.height(), 460);
}

TEST_F(SheetDialog, EveryChoiceChangesTheLayoutAndThePreviewFollows) {
  Open();
  struct TCase {
    const char *What;
    std::function<void()> Choose;
    QSize Paper;
    std::size_t Cells;
    bool Turned;
  };
  const TCase Cases[] = {
      {"5寸", [this] { Papers()->setCurrentIndex(1); }, {1051, 1500}, 9, false},
      {"A4: 50 turned are too few more than 49 upright",
       [this] { Papers()->setCurrentIndex(2); },
       {2480, 3508},
       49,
       false},
      {"254 dpi keeps the millimetres",
       [this] { Densities()->setCurrentIndex(1); },
       {2100, 2970},
       49,
       false},
      {"a paper of one's own, wider than high",
       [this] {
         Papers()->setCurrentIndex(3);
         Side("SpinEdit1")->setValue(150);
         Side("SpinEdit2")->setValue(60);
       },
       {1500, 600},
       6,
       true},
      {"fewer copies", [this] { Copies()->setValue(3); }, {1500, 600}, 3, true},
  };
  QImage Before = Dialog->Preview();
  for (const TCase &Case : Cases) {
    Case.Choose();
    ASSERT_TRUE(Settled()) << Case.What;
    EXPECT_EQ(Dialog->Layout().Paper, Case.Paper) << Case.What;
    EXPECT_EQ(Dialog->Layout().Cells.size(), Case.Cells) << Case.What;
    EXPECT_EQ(Dialog->Layout().Turned, Case.Turned) << Case.What;
    const QImage Preview = Dialog->Preview();
    EXPECT_NEAR(static_cast<double>(Preview.width()) / Preview.height(),
                static_cast<double>(Case.Paper.width()) / Case.Paper.height(), 0.02)
        << Case.What;
    EXPECT_NE(Preview, Before) << Case.What;
    Before = Preview;
  }
  EXPECT_TRUE(Side("SpinEdit1")->isEnabled());
  // Cut lines leave the layout alone but not the picture.
  const std::vector<QRect> Cells = Dialog->Layout().Cells;
  CutLines()->setChecked(false);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Dialog->Layout().Cells, Cells);
  EXPECT_NE(Dialog->Preview(), Before);
}

TEST_F(SheetDialog, APreviewOvertakenByLaterChoicesNeverShows) {
  Open();
  // Each of these asks for a preview of its own before the one before is drawn.
  Papers()->setCurrentIndex(2);
  Densities()->setCurrentIndex(1);
  Papers()->setCurrentIndex(1);
  CutLines()->setChecked(false);
  ASSERT_TRUE(Settled());
  QCoreApplication::processEvents();
  const QImage Expected =
      RenderCopies(Dialog->Layout(), {Crop(), 300, 95}, false)
          .scaled(QSize(320, 460), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  EXPECT_EQ(Dialog->Preview(), Expected);
}

TEST_F(SheetDialog, APaperTooSmallForOneCopyLeavesNothingToSaveOrPrint) {
  Open();
  Papers()->setCurrentIndex(3);
  Side("SpinEdit1")->setValue(20);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(Dialog->Layout().Cells.empty());
  EXPECT_EQ(Control<QLabel>("Label6")->text(),
            QStringLiteral("纸上放不下一张 25.0 × 35.0 mm 的照片"));
  EXPECT_FALSE(Control<QPushButton>("Button1")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("Button2")->isEnabled());
}

TEST_F(SheetDialog, SavesABaselineJpegOfThePaperAtItsDensity) {
  for (const int Dpi : {300, 254}) {
    Open();
    Densities()->setCurrentIndex(Densities()->findData(Dpi));
    ASSERT_TRUE(Settled());
    SaveName = Folder.filePath(QStringLiteral("sheet-%1").arg(Dpi));
    Click("Button1");
    EXPECT_EQ(Offered, Folder.filePath(QStringLiteral("p-排版.jpg")));
    const QString Written = SaveName + QStringLiteral(".jpg");
    const QByteArray Bytes = ReadAll(Written);
    ASSERT_FALSE(Bytes.isEmpty()) << Dpi;
    // JFIF APP0: "JFIF\0", version, unit 1 (dots per inch), X and Y density.
    ASSERT_EQ(Bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(Bytes.mid(13, 5), QByteArray::fromRawData("\x01\x00\x00\x00\x00", 1) +
                                    QByteArray(1, char(Dpi >> 8)) +
                                    QByteArray(1, char(Dpi & 0xff)) +
                                    QByteArray(1, char(Dpi >> 8)) + QByteArray(1, char(Dpi & 0xff)))
        << Dpi;
    EXPECT_EQ(FrameMarker(Bytes), 0xC0) << Dpi;
    const QImage Sheet = QImage::fromData(Bytes, "JPG").convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(Sheet.size(), Dialog->Layout().Paper) << Dpi;
    EXPECT_EQ(Sheet.width(), qRound(102 / 25.4 * Dpi)) << Dpi;
    ASSERT_EQ(Said.size(), 1);
    EXPECT_EQ(Said.back(), QStringLiteral("排版图已保存：%1（%2 × %3 像素，%4 dpi）")
                               .arg(Written)
                               .arg(Sheet.width())
                               .arg(Sheet.height())
                               .arg(Dpi));
    Said.clear();
  }
}

TEST_F(SheetDialog, TheCopiesAreTheCropsPixelsBetweenGreyCutLines) {
  Open();
  SaveName = Folder.filePath(QStringLiteral("sheet.jpg"));
  Click("Button1");
  const QImage Sheet(SaveName, "JPG");
  ASSERT_FALSE(Sheet.isNull());
  const QImage Copy = Crop();
  for (const QRect &Cell : Dialog->Layout().Cells) {
    ASSERT_EQ(Cell.size(), Copy.size());
    for (const QPoint At : {QPoint(20, 20), QPoint(150, 200), QPoint(270, 390)}) {
      const QRgb Want = Copy.pixel(At), Got = Sheet.pixel(Cell.topLeft() + At);
      EXPECT_NEAR(qRed(Got), qRed(Want), 6);
      EXPECT_NEAR(qGreen(Got), qGreen(Want), 6);
      EXPECT_NEAR(qBlue(Got), qBlue(Want), 6);
    }
    // The grey line one pixel outside the copy, white past it in the gap.
    EXPECT_NEAR(qGray(Sheet.pixel(Cell.left() - 1, Cell.center().y() + 0)), 160, 30);
    EXPECT_GE(qGray(Sheet.pixel(Cell.left() - 6, Cell.top() + 3)), 245);
  }
}

TEST_F(SheetDialog, AReplacedFileGoesToTheTrashAndFailuresSayWhy) {
  Open();
  SaveName = Folder.filePath(QStringLiteral("old.jpg"));
  {
    QFile Old(SaveName);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("the file before");
  }
  Click("Button1");
  ASSERT_EQ(Said.size(), 1);
  EXPECT_TRUE(Said.back().endsWith(QStringLiteral("；原文件已放入回收站")))
      << Said.back().toStdString();
  EXPECT_EQ(ReadAll(TrashHome.filePath(QStringLiteral("files/old.jpg"))), "the file before");
  EXPECT_FALSE(QImage(SaveName, "JPG").isNull());

  SaveName = Folder.filePath(QStringLiteral("no such folder/sheet.jpg"));
  Click("Button1");
  ASSERT_EQ(Said.size(), 2);
  EXPECT_TRUE(Said.back().startsWith(QStringLiteral("排版图没有保存：不能创建文件")))
      << Said.back().toStdString();
  EXPECT_FALSE(QFile::exists(SaveName));
}

// The sheets' own folder beside the photos: the file dialog opens in it, and it stays only
// when a sheet was written into it.
TEST_F(SheetDialog, TheOfferedSheetsFolderIsMadeForTheDialogAndKeptOnlyWithASheet) {
  const QString Sheets = Folder.filePath(QStringLiteral("排版"));
  Open(300, QStringLiteral("排版/p-排版.jpg"));
  SaveName.clear();
  Click("Button1");
  EXPECT_EQ(Offered, Folder.filePath(QStringLiteral("排版/p-排版.jpg")));
  EXPECT_TRUE(OfferedFolderThere);
  EXPECT_FALSE(QFileInfo::exists(Sheets)) << "a cancelled dialog leaves no empty folder";

  SaveName = Folder.filePath(QStringLiteral("elsewhere.jpg"));
  Click("Button1");
  EXPECT_FALSE(QFileInfo::exists(Sheets)) << "nor does a sheet written elsewhere";
  EXPECT_TRUE(QFileInfo::exists(SaveName));

  Open(300, QStringLiteral("排版/p-排版.jpg"));
  SaveName = Folder.filePath(QStringLiteral("排版/p-排版.jpg"));
  Click("Button1");
  EXPECT_TRUE(QFileInfo(Sheets).isDir());
  EXPECT_FALSE(QImage(SaveName, "JPG").isNull());
  EXPECT_TRUE(Said.back().startsWith(QStringLiteral("排版图已保存：%1").arg(SaveName)));
}

TEST_F(SheetDialog, CancelledDialogsWriteNothing) {
  Open();
  Click("Button1");
  Click("Button2");
  EXPECT_TRUE(Said.isEmpty());
  EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(SheetDialog, PrintsOnThePapersOwnSizeWithTheCopiesAtTheirTrueSize) {
  struct TCase {
    int Paper;
    double WidthMm, HeightMm;
    int Dpi;
    int CropDpi;
    double CopyWidthMm; // 295 pixels at the crop's density, or the sheet's without one
  };
  const TCase Cases[] = {
      {0, 102, 152, 300, 300, 295 * 25.4 / 300},
      {1, 89, 127, 254, 0, 295 * 25.4 / 254},
      {2, 210, 297, 300, 350, 295 * 25.4 / 350},
      {3, 150, 100, 300, 300, 295 * 25.4 / 300},
  };
  for (const TCase &Case : Cases) {
    Open(Case.CropDpi);
    Papers()->setCurrentIndex(Case.Paper);
    Side("SpinEdit1")->setValue(Case.WidthMm);
    Side("SpinEdit2")->setValue(Case.HeightMm);
    Densities()->setCurrentIndex(Densities()->findData(Case.Dpi));
    ASSERT_TRUE(Settled());
    PdfName = Folder.filePath(QStringLiteral("sheet-%1.pdf").arg(Case.Paper));
    Click("Button2");
    ASSERT_EQ(Said.size(), 1);
    EXPECT_EQ(Said.back(), QStringLiteral("排版图已打印到 %1").arg(PdfName));
    Said.clear();
    const TPdfPage Page = ReadPdfPage(ReadAll(PdfName));
    ASSERT_TRUE(Page.Error.isEmpty()) << Page.Error.toStdString();
    constexpr double PtPerMm = 72 / 25.4;
    // Qt writes the page in whole points.
    EXPECT_NEAR(Page.MediaBox.width(), Case.WidthMm * PtPerMm, 0.5) << Case.Paper;
    EXPECT_NEAR(Page.MediaBox.height(), Case.HeightMm * PtPerMm, 0.5) << Case.Paper;
    // The sheet's image fills the page from its corner, a pixel at 1/Dpi inch.
    ASSERT_EQ(Page.Images.size(), 1U) << Case.Paper;
    const TPdfImage &Image = Page.Images.front();
    const TSheetLayout &Layout = Dialog->Layout();
    EXPECT_EQ(Image.Pixels, Layout.Paper);
    const double MmPerPixel = Image.Placed.width() / PtPerMm / Image.Pixels.width();
    EXPECT_NEAR(MmPerPixel, 25.4 / Case.Dpi, 1e-6) << Case.Paper;
    EXPECT_NEAR(Image.Placed.height() / PtPerMm / Image.Pixels.height(), 25.4 / Case.Dpi, 1e-6);
    EXPECT_NEAR(Image.Placed.left(), 0, 0.01);
    EXPECT_NEAR(Image.Placed.top(), 0, 0.01);
    const double CopyMm = (Layout.Turned ? Layout.Copy.height() : Layout.Copy.width()) * MmPerPixel;
    EXPECT_NEAR(CopyMm, Case.CopyWidthMm, 25.4 / Case.Dpi) << Case.Paper;
  }
}

} // namespace
} // namespace quadrel
