// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window under test: real files in temporary folders, dialogs and boxes answered here.

#include "DecimalSpinEdit.h"
#include "PhotoView.h"
#include "Unit_main.h"
#include "kelimage.h"
#include "kelwindows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Failures show the texts, not their UTF-16 code units.
inline void PrintTo(const QString &Text, std::ostream *Out) {
  *Out << '"' << Text.toStdString() << '"';
}

namespace quadrel::test {

struct TBox {
  TBoxKind Kind;
  QString Caption;
  QString Text;
};

// A photo-like picture: colour ramps with a few sharp edges, so that crops can be told apart.
inline QImage Pattern(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const int R = (X * 255) / std::max(1, Width - 1);
      const int G = (Y * 255) / std::max(1, Height - 1);
      const int B = ((X / 40 + Y / 40) % 2) ? 200 : 40;
      Image.setPixel(X, Y, qRgb(R, G, B));
    }
  }
  return Image;
}

inline void WriteJpeg(const QString &FileName, const QImage &Image, int Quality = 100) {
  TJPEGImage Jpeg;
  Jpeg.Assign(Image);
  Jpeg.SetCompressionQuality(Quality);
  Jpeg.SaveToFile(FileName);
}

inline QImage ReadJpeg(const QString &FileName) {
  QImage Image(FileName, "JPG");
  return Image.convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per channel between two equally sized pictures.
inline double MeanDifference(const QImage &A, const QImage &B) {
  EXPECT_EQ(A.size(), B.size());
  double Sum = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    for (int X = 0; X < A.width(); ++X) {
      const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
      Sum += std::abs(qRed(P) - qRed(Q)) + std::abs(qGreen(P) - qGreen(Q)) +
             std::abs(qBlue(P) - qBlue(Q));
    }
  }
  return Sum / (3.0 * A.width() * A.height());
}

class MainWindow : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Photos.isValid());
    ASSERT_TRUE(Other.isValid());
    FPrevious = SetMessageBox([this](TBoxKind Kind, const QString &Caption, const QString &Text) {
      Boxes.push_back({Kind, Caption, Text});
    });
  }
  void TearDown() override {
    Form.reset();
    SetMessageBox(FPrevious);
  }

  QString PhotoPath(const QString &Name) const { return Photos.filePath(Name); }

  void Start(const QString &Folder) {
    TMainDialogs Dialogs;
    Dialogs.SelectFolder = [this](QString &Dir) {
      if (ChosenFolder.isEmpty()) {
        return false;
      }
      Dir = ChosenFolder;
      return true;
    };
    Dialogs.SaveName = [this](QString &FileName) {
      OfferedSaveName = FileName;
      if (SaveName.isEmpty()) {
        return false;
      }
      FileName = SaveName;
      return true;
    };
    Dialogs.SaveSheetName = [this](QString &FileName) {
      OfferedSheetName = FileName;
      if (SheetName.isEmpty()) {
        return false;
      }
      FileName = SheetName;
      return true;
    };
    Dialogs.ChoosePrinter = [this](QPrinter &Printer) {
      if (PdfName.isEmpty()) {
        return false;
      }
      Printer.setOutputFormat(QPrinter::PdfFormat);
      Printer.setOutputFileName(PdfName);
      return true;
    };
    Form = std::make_unique<TForm_main>(Dialogs, Folder);
  }

  template <class T> T *Control(const char *Name) const {
    T *Found = Form->findChild<T *>(QLatin1String(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
  }
  TPhotoView *View() const { return Control<TPhotoView>("Image1"); }
  QLineEdit *Edit(const char *Name) const { return Control<QLineEdit>(Name); }
  QSlider *TrackBar() const { return Control<QSlider>("TrackBar1"); }
  TDecimalSpinEdit *Spin() const { return Control<TDecimalSpinEdit>("sDecimalSpinEdit1"); }
  QComboBox *Presets() const { return Control<QComboBox>("ComboBox1"); }
  QString Status() const { return Control<QStatusBar>("StatusBar1")->currentMessage(); }
  // A preset chosen as the user chooses it, so the window's handler runs.
  void Choose(const QString &Preset) {
    const int Index = Presets()->findText(Preset);
    ASSERT_GE(Index, 0) << Preset.toStdString();
    Presets()->setCurrentIndex(Index);
    Q_EMIT Presets()->activated(Index);
  }
  // A click as the user makes it: the view catches up before the next input is read.
  void Click(const char *Name) const {
    Control<QPushButton>(Name)->click();
    Settle();
  }
  // The view draws a zoom change or a step to a photo not drawn ahead once the events queued by
  // then have been handled.
  // A view that waits for a photo a worker is drawing follows when the worker is done.
  void Settle() const {
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form || !Form->ViewBehind(); }, 10000));
  }
  // 拍照 in the main window, then 拍照 in the camera window on Source once frames arrive: the
  // camera window runs modally, so the photo is taken from inside its loop. False when no frame
  // came.
  bool ShootWithCamera(const QString &Source) {
    SetCameraSourceForTests(Source);
    bool Shot = false;
    QTimer::singleShot(0, Form.get(), [&] {
      auto *Camera = Form->findChild<TForm1 *>();
      ASSERT_NE(Camera, nullptr);
      if (!QTest::qWaitFor([&] { return Camera->FVideo->HasFrame(); }, 10000)) {
        Camera->reject();
        return;
      }
      Camera->Button1->click();
      Shot = true;
    });
    Click("Button6");
    SetCameraSourceForTests({});
    return Shot;
  }
  void SetZoom(int Zoom) const {
    TrackBar()->setValue(Zoom);
    Settle();
  }

  TSelectFrame Frame() const {
    TSelectFrame F{};
    TForm_main::Selector().GetFrame(F);
    return F;
  }

  void Mouse(QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent Event(Type, QPointF(At), View()->mapToGlobal(QPointF(At)), Button, Buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(View(), &Event);
  }
  void Drag(QPoint From, QPoint To) {
    Mouse(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
  }

  QStringList ErrorTexts() const {
    QStringList Texts;
    for (const TBox &Box : Boxes) {
      if (Box.Kind == TBoxKind::Error) {
        Texts << Box.Text;
      }
    }
    return Texts;
  }

  QTemporaryDir Photos;
  QTemporaryDir Other;
  std::unique_ptr<TForm_main> Form;
  std::vector<TBox> Boxes;
  QString ChosenFolder;
  QString SaveName;
  QString OfferedSaveName;
  // 排版打印's file dialog and print dialog: empty names cancel them.
  QString SheetName;
  QString OfferedSheetName;
  QString PdfName;

private:
  TMessageBoxFn FPrevious;
};

} // namespace quadrel::test
