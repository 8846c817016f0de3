// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoothAnalyzer.h"
#include "BoothIdPhoto.h"
#include "BoothMachine.h"
#include "kelLatestJob.h"
#include "kelvideo.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace quadrel {

// What the camera window needs of the main window; the main window implements it, so the
// camera library does not depend on the main window's.
class TCameraHost {
public:
  virtual ~TCameraHost() = default;

  // The folder in use, as the main window's folder box shows it; never empty.
  virtual QString PhotoFolder() const = 0;
  // The program's own folder with a trailing "/".
  virtual QString ProgramFolder() const = 0;
  // Appends to the photo list and answers the new entry's index.
  virtual int AppendPhoto(const QString &FileName) = 0;
  virtual void SetCurIndex(int Index) = 0;
  virtual void ShowPhoto(int Index) = 0;

  // What the main window would make of a photo now: the guide's frame and the ID photo.
  virtual TIdPhotoOrder IdPhotoOrder() const { return {}; }
  // After a photo was filed and shown.
  virtual void PhotoFiled(int Index) { (void)Index; }
  // The main window's status line.
  virtual void CameraStatus(const QString &Text) { (void)Text; }
  // The face models to share; none: the camera window loads its own.
  virtual std::shared_ptr<TFaceModels> FaceModels() const { return {}; }
};

// The photo folder's file for the smallest positive n whose name from "%d.jpg" is not taken
// on disk, so gaps are filled first. Folder gets a final "/" when it has none.
QString NextPhotoName(const QString &Folder);

// "temp.bmp" in the program's folder, or in the per-user cache folder when the program's
// folder cannot be written (an installed program).
QString TempCaptureFile(const QString &ProgramFolder);

// Why a photo cannot be filed into Folder now; empty when it can.
QString PhotoFolderProblem(const QString &Folder);

// The modal camera window; it frees itself once closed. With 取景指引 the picture shows where
// the ID photo's frame falls and a line under it what to change; with 自动拍照 it takes the
// photo itself when the pose holds, and stays open for the next person.
class TForm1 : public QDialog {
public:
  TForm1(QWidget *Owner, TCameraHost &Host);
  ~TForm1() override;

  QFrame *Panel1;
  QPushButton *Button1;
  QLabel *Label1;       // the guidance
  QComboBox *ComboBox1; // the camera
  QCheckBox *CheckBox3; // 取景指引
  QCheckBox *CheckBox1; // 自动拍照
  QCheckBox *CheckBox2; // 直接保存证件照
  QLabel *Label2;       // what happened last
  // Opened by whoever shows the window, before it is shown; gone once the window closed.
  std::unique_ptr<Tkelvideo> FVideo;

  // The photo step.
  void Button1Click();
  void ComboBox1Change();
  void CheckBox1Click();

  // `--auto-capture`: new windows start with 自动拍照 ticked.
  static void SetAutoCaptureDefault(bool On);
  // Milliseconds of a steady clock; tests put their own in place.
  void SetClock(std::function<qint64()> Clock) { FClock = std::move(Clock); }
  const TBoothMachine &Booth() const { return FBooth; }
  // The guidance of the last frame analysed.
  const std::optional<TBoothReading> &LastReading() const { return FReading; }

protected:
  // Every way of closing a shown dialog ends here.
  void done(int Result) override;

private:
  struct TAnalysis;

  void FormCreate();
  void FormClose();
  void AttachVideo(const QString &Source);
  // Files the current frame as the next free photo and shows it; answers its file.
  QString FilePhoto();
  void FrameArrived(const QImage &Frame);
  void Analyse(const QImage &Frame);
  void Analysed(const TBoothReading &Reading);
  void Step(const TBoothStep &Step);
  void Shoot();
  void VideoProblem();
  void PaintGuide(QPainter &Painter, const QRectF &Target, QSize Frame) const;
  bool Guiding() const;

  TCameraHost &FHost;
  std::function<qint64()> FClock;
  TBoothMachine FBooth;
  std::optional<TBoothReading> FReading;
  int FCountdown = 0;
  QImage FWaiting; // the newest frame while one is analysed
  bool FAnalysing = false;
  QTimer FTick;
  std::shared_ptr<TAnalysis> FAnalysis;
  // Declared last: it goes first and waits for the frame being analysed.
  std::unique_ptr<TLatestJob<int, TBoothReading>> FJob;
};

} // namespace quadrel
