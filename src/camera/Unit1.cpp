// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "kelWorkQueue.h"
#include "kelerror.h"
#include "kelfont.h"
#include "kelimage.h"
#include "kelwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace quadrel {

namespace {

bool &AutoCaptureDefault() {
  static bool On = false;
  return On;
}

qint64 SteadyMs() {
  static QElapsedTimer Clock;
  if (!Clock.isValid()) {
    Clock.start();
  }
  return Clock.elapsed();
}

constexpr int TickMs = 100;

// Writes booth photos' ID photos one after another, off the GUI thread. A child of the main
// window, so that a save asked for by the shot that closes the camera window still ends and
// says so.
class TIdPhotoSaver : public QObject {
public:
  TIdPhotoSaver(QObject *Owner, TCameraHost &Host)
      : QObject(Owner), FHost(Host), FModels(Host.FaceModels()) {
    setObjectName(QStringLiteral("IdPhotoSaver"));
    if (!FModels) {
      FModels = std::make_shared<TFaceModels>();
    }
  }

  static TIdPhotoSaver &Of(QObject *Owner, TCameraHost &Host) {
    auto *Saver = Owner->findChild<TIdPhotoSaver *>(QStringLiteral("IdPhotoSaver"),
                                                    Qt::FindDirectChildrenOnly);
    return Saver != nullptr ? *Saver : *new TIdPhotoSaver(Owner, Host);
  }

  void Save(const QString &Photo, const TIdPhotoOrder &Order, QLabel *Status) {
    QPointer<QLabel> Line(Status);
    const auto Say = [this, Line](const QString &Text) {
      if (Line != nullptr) {
        Line->setText(Text);
      }
      FHost.CameraStatus(Text);
    };
    FQueue.Run<QString>(
        [Models = FModels, Photo, Order] {
          TAutoFramer Framer(Models);
          return WriteIdPhoto(Photo, Order, Framer);
        },
        this,
        [Say](const QString &Written) { Say(QStringLiteral("证件照已保存到 %1").arg(Written)); },
        [Say](const QString &Error) { Say(QStringLiteral("没有保存证件照：%1").arg(Error)); });
  }

private:
  TCameraHost &FHost;
  std::shared_ptr<TFaceModels> FModels;
  TWorkQueue FQueue{1};
};

} // namespace

// The analyzer lives with the job's worker, built there on the first frame: building it loads
// the face models.
struct TForm1::TAnalysis {
  std::shared_ptr<TFaceModels> Models;
  std::unique_ptr<TBoothAnalyzer> Analyzer;
};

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

QString PhotoFolderProblem(const QString &Folder) {
  const QFileInfo Info(Folder);
  if (!Info.isDir()) {
    return QStringLiteral("照片文件夹不存在：%1").arg(Folder);
  }
  if (!Info.isWritable()) {
    return QStringLiteral("照片文件夹不能写入：%1").arg(Folder);
  }
  return {};
}

void TForm1::SetAutoCaptureDefault(bool On) {
  AutoCaptureDefault() = On;
}

TForm1::TForm1(QWidget *Owner, TCameraHost &Host)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FHost(Host), FClock(SteadyMs),
      FBooth([this] { return PhotoFolderProblem(FHost.PhotoFolder()); }),
      FAnalysis(std::make_shared<TAnalysis>()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("摄像头拍照"));
  // The picture and 拍照 keep their places; the booth's controls go below them.
  setFixedSize(508, 656);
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

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(2, 568, 503, 26);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setFont(SongFont(18));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(6, 598, 196, 26);
  ComboBox1->setToolTip(QStringLiteral("选择摄像头"));
  connect(ComboBox1, &QComboBox::activated, this,
          [this] { RunHandler([this] { ComboBox1Change(); }); });

  CheckBox3 = new QCheckBox(QStringLiteral("取景指引"), this);
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  CheckBox3->setGeometry(208, 598, 88, 26);
  CheckBox3->setToolTip(QStringLiteral("在画面上画出证件照的取景框，并提示如何调整姿势"));
  connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

  CheckBox1 = new QCheckBox(QStringLiteral("自动拍照"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(298, 598, 88, 26);
  CheckBox1->setToolTip(QStringLiteral("姿势合适并保持 1 秒后倒数 3 秒自动拍照，每人一张"));
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

  CheckBox2 = new QCheckBox(QStringLiteral("直接保存证件照"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(388, 598, 118, 26);
  CheckBox2->setToolTip(
      QStringLiteral("拍照后按所选规格自动定位，把证件照存入照片文件夹的“证件照”"));

  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(6, 628, 496, 24);

  FJob = std::make_unique<TLatestJob<int, TBoothReading>>(
      this, [this](const int &, TBoothReading &&Reading) { Analysed(Reading); },
      [this](const int &, const QString &Error) {
        FAnalysing = false;
        Label2->setText(Error);
      });
  FTick.setInterval(TickMs);
  connect(&FTick, &QTimer::timeout, this, [this] { Step(FBooth.Tick(FClock())); });

  FormCreate();
  CheckBox1->setChecked(AutoCaptureDefault());
}

TForm1::~TForm1() {
  // The job goes first: a frame being analysed must not come back to a window half gone.
  FJob.reset();
}

void TForm1::FormCreate() {
  QString Source = CameraSource();
  if (CameraSourceChosen()) {
    ComboBox1->addItem(Source, Source);
  } else {
    for (const TCameraDevice &Device : CameraDevices()) {
      ComboBox1->addItem(DeviceLabel(Device), Device.Source);
    }
    if (ComboBox1->count() == 0) {
      // The first camera's device is tried all the same, as it always was.
      ComboBox1->addItem(NoCameraText(), Source);
    }
    Source = ComboBox1->itemData(0).toString();
  }
  AttachVideo(Source);
}

void TForm1::AttachVideo(const QString &Source) {
  FVideo = std::make_unique<Tkelvideo>(Panel1, Source);
  FVideo->SetOnFrame([this](const QImage &Frame) { FrameArrived(Frame); });
  FVideo->SetOnProblem([this] { VideoProblem(); });
  FVideo->SetOverlay([this](QPainter &Painter, const QRectF &Target, QSize Frame) {
    PaintGuide(Painter, Target, Frame);
  });
  // Nothing to take a photo with until a picture comes.
  Button1->setEnabled(ComboBox1->currentText() != NoCameraText());
}

void TForm1::ComboBox1Change() {
  const QString Source = ComboBox1->currentData().toString();
  if (FVideo != nullptr) {
    FVideo->Disconnect();
  }
  FReading.reset();
  FWaiting = QImage();
  AttachVideo(Source);
  FVideo->Open();
}

void TForm1::CheckBox1Click() {
  // 自动拍照 needs the guidance.
  if (CheckBox1->isChecked() && !CheckBox3->isChecked()) {
    CheckBox3->setChecked(true);
  }
  FBooth.SetEnabled(CheckBox1->isChecked());
  if (CheckBox1->isChecked()) {
    FTick.start();
  } else {
    FTick.stop();
    FCountdown = 0;
  }
  if (!Guiding()) {
    FReading.reset();
    Label1->clear();
  }
  Label2->clear();
  if (FVideo != nullptr) {
    FVideo->UpdateOverlay();
  }
}

bool TForm1::Guiding() const {
  return CheckBox3->isChecked();
}

void TForm1::VideoProblem() {
  Button1->setEnabled(false);
  FReading.reset();
  FCountdown = 0;
  Label1->setText(FVideo->Problem());
}

void TForm1::FrameArrived(const QImage &Frame) {
  Button1->setEnabled(true);
  if (!Guiding()) {
    return;
  }
  // Only the newest frame waits: the picture never waits for the analysis.
  if (FAnalysing) {
    FWaiting = Frame;
    return;
  }
  Analyse(Frame);
}

void TForm1::Analyse(const QImage &Frame) {
  FAnalysing = true;
  const TBoothTarget Target = FHost.IdPhotoOrder().Target;
  if (!FAnalysis->Models) {
    FAnalysis->Models = FHost.FaceModels();
    if (!FAnalysis->Models) {
      FAnalysis->Models = std::make_shared<TFaceModels>();
    }
  }
  FJob->Request(0, [Analysis = FAnalysis, Frame, Target] {
    if (!Analysis->Analyzer) {
      Analysis->Analyzer = std::make_unique<TBoothAnalyzer>(Analysis->Models);
    }
    return Judge(Analysis->Analyzer->Read(Frame), Target);
  });
}

void TForm1::Analysed(const TBoothReading &Reading) {
  FAnalysing = false;
  if (!Guiding() || !FVideo->Problem().isEmpty()) {
    return;
  }
  FReading = Reading;
  Label1->setText(GuidanceText(Reading.Guidance));
  Step(FBooth.Observe(Reading, FClock()));
  if (!FWaiting.isNull()) {
    const QImage Next = std::exchange(FWaiting, QImage());
    Analyse(Next);
  }
}

void TForm1::Step(const TBoothStep &Step) {
  const QString &Notice = FBooth.Notice();
  if (!Notice.isEmpty()) {
    Label2->setText(Notice);
  }
  if (Step.Countdown != FCountdown) {
    FCountdown = Step.Countdown;
    FVideo->UpdateOverlay();
  }
  if (Step.Shoot) {
    Shoot();
  }
}

void TForm1::Shoot() {
  FCountdown = 0;
  RunHandler([this] {
    try {
      const QString Photo = FilePhoto();
      Label2->setText(QStringLiteral("已拍照 %1").arg(Photo));
    } catch (...) {
      FBooth.ShotFailed();
      throw;
    }
  });
}

QString TForm1::FilePhoto() {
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
  FHost.PhotoFiled(Index);
  if (CheckBox2->isChecked()) {
    TIdPhotoSaver::Of(parent() != nullptr ? parent() : this, FHost)
        .Save(Photo, FHost.IdPhotoOrder(), Label2);
  }
  return Photo;
}

void TForm1::Button1Click() {
  RunHandler([this] {
    FilePhoto();
    accept();
  });
}

void TForm1::PaintGuide(QPainter &Painter, const QRectF &Target, QSize Frame) const {
  if (!FReading || !FReading->Guide.Shown || Frame.isEmpty()) {
    return;
  }
  const double Sx = Target.width() / Frame.width();
  const double Sy = Target.height() / Frame.height();
  const TGuide &G = FReading->Guide;
  const QRectF Box(Target.left() + G.Frame.left() * Sx, Target.top() + G.Frame.top() * Sy,
                   G.Frame.width() * Sx, G.Frame.height() * Sy);
  const auto Y = [&](double FrameY) { return Target.top() + FrameY * Sy; };
  const bool Good = FReading->Guidance == TGuidance::Hold;
  const QColor Line = Good ? QColor(40, 200, 80) : QColor(255, 170, 0);
  // The head zone: where crown and chin fall in the ID photo.
  QColor Band = Line;
  Band.setAlpha(40);
  Painter.fillRect(QRectF(QPointF(Box.left(), Y(G.Crown)), QPointF(Box.right(), Y(G.Chin))), Band);
  Painter.setPen(QPen(Line, 1, Qt::DashLine));
  Painter.drawLine(QPointF(Box.left(), Y(G.Crown)), QPointF(Box.right(), Y(G.Crown)));
  Painter.drawLine(QPointF(Box.left(), Y(G.Chin)), QPointF(Box.right(), Y(G.Chin)));
  Painter.setPen(QPen(Line, 1, Qt::DotLine));
  Painter.drawLine(QPointF(Box.left(), Y(G.EyeLine)), QPointF(Box.right(), Y(G.EyeLine)));
  Painter.setPen(QPen(Line, 2));
  Painter.drawRect(Box);
  if (FCountdown > 0) {
    QFont Big = Painter.font();
    Big.setPixelSize(int(Target.height() / 3));
    Big.setBold(true);
    QPainterPath Digit;
    const QString Text = QString::number(FCountdown);
    const QFontMetricsF Metrics(Big);
    const QPointF At(Target.center().x() - Metrics.horizontalAdvance(Text) / 2.0,
                     Target.center().y() + Metrics.capHeight() / 2.0);
    Digit.addText(At, Big, Text);
    Painter.setPen(QPen(Qt::black, 3));
    Painter.setBrush(Qt::white);
    Painter.drawPath(Digit);
  }
}

void TForm1::done(int Result) {
  FormClose();
  QDialog::done(Result);
}

void TForm1::FormClose() {
  FTick.stop();
  FJob->Cancel();
  if (FVideo != nullptr) {
    FVideo->Disconnect();
    FVideo.reset();
  }
}

} // namespace quadrel
