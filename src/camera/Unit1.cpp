// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "kelerror.h"
#include "kelfont.h"
#include "kelimage.h"
#include "kelwindows.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QStandardPaths>

namespace quadrel {

QString NextPhotoName(const QString &Folder) {
  const QString Dir = Folder.endsWith(u'/') ? Folder : Folder + u'/';
  for (qint64 N = 1;; ++N) {
    const QString Name = Dir + QStringLiteral("%1.jpg").arg(N);
    if (!QFileInfo::exists(Name)) {
      return Name;
    }
  }
}

QString TempCaptureFile(const QString &ProgramFolder) {
  const QFileInfo Program(ProgramFolder);
  if (Program.isDir() && Program.isWritable()) {
    return ProgramFolder + QStringLiteral("temp.bmp");
  }
  const QString Cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  QDir().mkpath(Cache);
  return Cache + QStringLiteral("/temp.bmp");
}

TForm1::TForm1(QWidget *Owner, TCameraHost &Host)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FHost(Host) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("摄像头拍照"));
  setFixedSize(508, 568);
  move(500, 111);
  setFont(SongFont(13));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(2, -1, 503, 514);

  Button1 = new QPushButton(QStringLiteral("拍照"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(223, 522, 102, 41);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  FormCreate();
}

void TForm1::FormCreate() {
  FVideo = std::make_unique<Tkelvideo>(Panel1, CameraSource());
}

void TForm1::Button1Click() {
  RunHandler([this] {
    const QString Photo = NextPhotoName(FHost.PhotoFolder());
    const QString Temp = TempCaptureFile(FHost.ProgramFolder());
    if (!FVideo->SaveFrame(Temp)) {
      if (FVideo->HasFrame()) {
        throw CannotCreateFile(Temp);
      }
      throw EKelError(QStringLiteral("摄像头没有送来图像"));
    }
    if (!BmpFileToJpeg(Temp, Photo)) {
      throw EKelError(QStringLiteral("不能保存照片 %1").arg(Photo));
    }
    const int Index = FHost.AppendPhoto(Photo);
    FHost.SetCurIndex(Index);
    FHost.ShowPhoto(Index);
    accept();
  });
}

void TForm1::done(int Result) {
  FormClose();
  QDialog::done(Result);
}

void TForm1::FormClose() {
  if (FVideo != nullptr) {
    FVideo->Disconnect();
    FVideo.reset();
  }
}

} // namespace quadrel
