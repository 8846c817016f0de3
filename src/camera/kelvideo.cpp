// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelvideo.h"

#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace quadrel {

// Paints the latest frame stretched over the whole area, or a line of text when there is none,
// and what the camera window draws over the picture.
class TkelvideoView : public QWidget {
public:
  explicit TkelvideoView(QWidget *Panel) : QWidget(Panel) {}

  void Show(const QImage &Frame, const QString &Message) {
    FFrame = Frame;
    FMessage = Message;
    update();
  }
  void SetOverlay(Tkelvideo::TOverlay Overlay) {
    FOverlay = std::move(Overlay);
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter Painter(this);
    if (!FFrame.isNull()) {
      Painter.setRenderHint(QPainter::SmoothPixmapTransform);
      Painter.drawImage(rect(), FFrame);
      if (FOverlay) {
        Painter.setRenderHint(QPainter::Antialiasing);
        FOverlay(Painter, QRectF(rect()), FFrame.size());
      }
    } else if (!FMessage.isEmpty()) {
      Painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, FMessage);
    }
  }

private:
  QImage FFrame;
  QString FMessage;
  Tkelvideo::TOverlay FOverlay;
};

namespace {

constexpr int PreviewRateMs = 66;

QString &SourceForTests() {
  static QString Source;
  return Source;
}

const QString DefaultDevice = QStringLiteral("/dev/video0");

// The device file a source reads, if it is a v4l2 device's.
QString DeviceOf(const QString &Source) {
  static const QRegularExpression Device(QStringLiteral("^v4l2src device=(\\S+) ! decodebin$"));
  const QRegularExpressionMatch Match = Device.match(Source);
  return Match.hasMatch() ? Match.captured(1) : QString();
}

QString PropertyText(const GstStructure *Properties, const char *Name) {
  const gchar *Value = Properties != nullptr ? gst_structure_get_string(Properties, Name) : nullptr;
  return Value != nullptr ? QString::fromUtf8(Value) : QString();
}

QSize BestSize(GstCaps *Caps) {
  QSize Best;
  for (guint I = 0; Caps != nullptr && I < gst_caps_get_size(Caps); ++I) {
    const GstStructure *S = gst_caps_get_structure(Caps, I);
    int Width = 0;
    int Height = 0;
    // Sizes given as ranges say nothing of a best one.
    if (gst_structure_get_int(S, "width", &Width) && gst_structure_get_int(S, "height", &Height) &&
        qint64(Width) * Height > qint64(Best.width()) * Best.height()) {
      Best = QSize(Width, Height);
    }
  }
  return Best;
}

} // namespace

QString NoCameraText() {
  return QStringLiteral("未找到摄像头");
}

QString CameraGoneText() {
  return QStringLiteral("摄像头已断开");
}

QString SourceFailedText(const QString &Source, const QString &Why) {
  return Why.isEmpty() ? QStringLiteral("无法打开视频源 %1").arg(Source)
                       : QStringLiteral("无法打开视频源 %1：%2").arg(Source, Why);
}

namespace {

// Initialised on first use only, so that a program run that never opens the camera never
// loads GStreamer's plugins.
bool GstReady() {
  static const bool Ready = gst_init_check(nullptr, nullptr, nullptr);
  return Ready;
}

QImage SampleToImage(GstSample *Sample) {
  GstCaps *Caps = gst_sample_get_caps(Sample);
  GstBuffer *Buffer = gst_sample_get_buffer(Sample);
  GstVideoInfo Info;
  if (Caps == nullptr || Buffer == nullptr || !gst_video_info_from_caps(&Info, Caps)) {
    return {};
  }
  GstVideoFrame Frame;
  if (!gst_video_frame_map(&Frame, &Info, Buffer, GST_MAP_READ)) {
    return {};
  }
  // The mapping ends below, so the picture must own its pixels.
  const QImage Mapped(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&Frame, 0)),
                      GST_VIDEO_FRAME_WIDTH(&Frame), GST_VIDEO_FRAME_HEIGHT(&Frame),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&Frame, 0), QImage::Format_RGB888);
  QImage Copy = Mapped.copy();
  gst_video_frame_unmap(&Frame);
  return Copy;
}

} // namespace

QString CameraSource() {
  const QString &Source = SourceForTests();
  return Source.isEmpty() ? DeviceSource(DefaultDevice) : Source;
}

void SetCameraSourceForTests(const QString &Source) {
  SourceForTests() = Source;
}

void UseCameraSource(const QString &Source) {
  SourceForTests() = Source.startsWith(QStringLiteral("/dev/")) ? DeviceSource(Source) : Source;
}

bool CameraSourceChosen() {
  return !SourceForTests().isEmpty();
}

QString DeviceSource(const QString &Device) {
  // Many webcams offer only Motion-JPEG at useful sizes; decodebin passes raw frames through
  // and decodes compressed ones.
  return QStringLiteral("v4l2src device=%1 ! decodebin").arg(Device);
}

std::vector<TCameraDevice> CameraDevices() {
  std::vector<TCameraDevice> Devices;
  if (!GstReady()) {
    return Devices;
  }
  GstDeviceMonitor *Monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(Monitor, "Video/Source", nullptr);
  if (!gst_device_monitor_start(Monitor)) {
    gst_object_unref(Monitor);
    return Devices;
  }
  GList *Found = gst_device_monitor_get_devices(Monitor);
  for (GList *Item = Found; Item != nullptr; Item = Item->next) {
    GstDevice *Device = GST_DEVICE(Item->data);
    GstStructure *Properties = gst_device_get_properties(Device);
    // v4l2's own provider names the file; PipeWire's, the v4l2 file behind its node.
    QString Path = PropertyText(Properties, "device.path");
    if (Path.isEmpty() || !Path.startsWith(u'/')) {
      Path = PropertyText(Properties, "api.v4l2.path");
    }
    if (Properties != nullptr) {
      gst_structure_free(Properties);
    }
    if (Path.isEmpty() || std::any_of(Devices.begin(), Devices.end(), [&](const auto &D) {
          return D.Source == DeviceSource(Path);
        })) {
      continue;
    }
    gchar *Name = gst_device_get_display_name(Device);
    GstCaps *Caps = gst_device_get_caps(Device);
    Devices.push_back({QString::fromUtf8(Name), DeviceSource(Path), BestSize(Caps)});
    g_free(Name);
    if (Caps != nullptr) {
      gst_caps_unref(Caps);
    }
  }
  g_list_free_full(Found, gst_object_unref);
  gst_device_monitor_stop(Monitor);
  gst_object_unref(Monitor);
  // /dev/video0 first, as the first camera always was.
  std::stable_sort(Devices.begin(), Devices.end(), [](const auto &A, const auto &B) {
    return A.Source == DeviceSource(DefaultDevice) && B.Source != DeviceSource(DefaultDevice);
  });
  return Devices;
}

QString DeviceLabel(const TCameraDevice &Device) {
  if (Device.Best.isEmpty()) {
    return Device.Name;
  }
  return QStringLiteral("%1 (%2×%3)")
      .arg(Device.Name)
      .arg(Device.Best.width())
      .arg(Device.Best.height());
}

Tkelvideo::Tkelvideo(QWidget *Panel, const QString &Source) : FPanel(Panel), FSource(Source) {
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
}

Tkelvideo::~Tkelvideo() {
  Disconnect();
}

void Tkelvideo::Open() {
  if (FState == TState::Live) {
    return;
  }
  FView = new TkelvideoView(FPanel);
  FView->setGeometry(0, 0, FPanel->width(), FPanel->height());
  FView->SetOverlay(FOverlay);
  FView->show();
  FState = TState::Live;
  StartPipeline();
}

bool Tkelvideo::SaveFrame(const QString &FileName) {
  // The freshest frame, not the one of up to one preview period ago.
  Poll();
  if (FFrame.isNull()) {
    return false;
  }
  QSaveFile File(FileName);
  return File.open(QIODevice::WriteOnly) && FFrame.save(&File, "BMP") && File.commit();
}

void Tkelvideo::Disconnect() {
  if (FState == TState::Idle) {
    return;
  }
  StopPipeline();
  FFrame = QImage();
  if (FView != nullptr) {
    FView->Show({}, {});
  }
  FState = TState::Idle;
  FProblem.clear();
  if (FOnDetach) {
    FOnDetach();
  }
}

void Tkelvideo::StartPipeline() {
  if (!GstReady()) {
    Fail(SourceFailedText(FSource, QStringLiteral("GStreamer 不能启动")));
    return;
  }
  // appsink keeps only the newest frame, so a slow GUI never makes the camera queue up.
  const QByteArray Description =
      (FSource + QStringLiteral(" ! videoconvert ! video/x-raw,format=RGB ! appsink name=sink "
                                "max-buffers=1 drop=true"))
          .toUtf8();
  GError *Error = nullptr;
  GstElement *Pipeline = gst_parse_launch(Description.constData(), &Error);
  // A description with an unknown element may still give a pipeline, with the error set.
  if (Error != nullptr) {
    const QString Why = QString::fromUtf8(Error->message);
    g_error_free(Error);
    if (Pipeline != nullptr) {
      gst_object_unref(Pipeline);
    }
    Fail(SourceFailedText(FSource, Why));
    return;
  }
  if (Pipeline == nullptr) {
    Fail(SourceFailedText(FSource, {}));
    return;
  }
  GstElement *Sink =
      GST_IS_BIN(Pipeline) ? gst_bin_get_by_name(GST_BIN(Pipeline), "sink") : nullptr;
  if (Sink == nullptr || !GST_IS_APP_SINK(Sink) ||
      gst_element_set_state(Pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(Pipeline, GST_STATE_NULL);
    if (Sink != nullptr) {
      gst_object_unref(Sink);
    }
    gst_object_unref(Pipeline);
    Fail(NotStartedText());
    return;
  }
  FPipeline = Pipeline;
  FSink = Sink;
  FTimer.start(PreviewRateMs);
}

QString Tkelvideo::NotStartedText() const {
  const QString Device = DeviceOf(FSource);
  if (!Device.isEmpty() && !QFileInfo::exists(Device)) {
    return NoCameraText();
  }
  return SourceFailedText(FSource, {});
}

void Tkelvideo::Fail(const QString &Problem) {
  FProblem = Problem;
  if (FView != nullptr) {
    FView->Show({}, Problem);
  }
  if (FOnProblem) {
    FOnProblem();
  }
}

void Tkelvideo::SetOverlay(TOverlay Fn) {
  FOverlay = std::move(Fn);
  if (FView != nullptr) {
    FView->SetOverlay(FOverlay);
  }
}

void Tkelvideo::UpdateOverlay() {
  if (FView != nullptr) {
    FView->update();
  }
}

void Tkelvideo::StopPipeline() {
  if (FPipeline == nullptr) {
    return;
  }
  FTimer.stop();
  gst_element_set_state(FPipeline, GST_STATE_NULL);
  gst_object_unref(FSink);
  gst_object_unref(FPipeline);
  FSink = nullptr;
  FPipeline = nullptr;
}

// Frames are pulled here, on the GUI thread, so that nothing crosses from GStreamer's
// streaming thread into the widgets.
void Tkelvideo::Poll() {
  if (FPipeline == nullptr) {
    return;
  }
  if (GstSample *Sample = gst_app_sink_try_pull_sample(GST_APP_SINK(FSink), 0)) {
    QImage Frame = SampleToImage(Sample);
    gst_sample_unref(Sample);
    if (!Frame.isNull()) {
      FFrame = std::move(Frame);
      FEverFramed = true;
      if (FView != nullptr) {
        FView->Show(FFrame, {});
      }
      if (FOnFrame) {
        FOnFrame(FFrame);
      }
    }
  }
  // An unplugged or busy camera ends in an error, a finished source in end-of-stream.
  GstBus *Bus = gst_element_get_bus(FPipeline);
  GstMessage *Message =
      gst_bus_pop_filtered(Bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  gst_object_unref(Bus);
  if (Message != nullptr) {
    QString Why;
    if (GST_MESSAGE_TYPE(Message) == GST_MESSAGE_ERROR) {
      GError *Error = nullptr;
      gst_message_parse_error(Message, &Error, nullptr);
      if (Error != nullptr) {
        Why = QString::fromUtf8(Error->message);
        g_error_free(Error);
      }
    }
    gst_message_unref(Message);
    // One that never sent a picture did not start.
    CameraLost(FEverFramed ? CameraGoneText()
               : DeviceOf(FSource).isEmpty() || QFileInfo::exists(DeviceOf(FSource))
                   ? SourceFailedText(FSource, Why)
                   : NoCameraText());
  }
}

void Tkelvideo::CameraLost(const QString &Why) {
  StopPipeline();
  FFrame = QImage();
  Fail(Why);
}

} // namespace quadrel
