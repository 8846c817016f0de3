// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelvideo.h"

#include <QPainter>
#include <QSaveFile>
#include <QWidget>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace quadrel {

// Paints the latest frame stretched over the whole area, or a line of text when there is none.
class TkelvideoView : public QWidget {
public:
  explicit TkelvideoView(QWidget *Panel) : QWidget(Panel) {}

  void Show(const QImage &Frame, const QString &Message) {
    FFrame = Frame;
    FMessage = Message;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter Painter(this);
    if (!FFrame.isNull()) {
      Painter.setRenderHint(QPainter::SmoothPixmapTransform);
      Painter.drawImage(rect(), FFrame);
    } else if (!FMessage.isEmpty()) {
      Painter.drawText(rect(), Qt::AlignCenter, FMessage);
    }
  }

private:
  QImage FFrame;
  QString FMessage;
};

namespace {

constexpr int PreviewRateMs = 66;

QString &SourceForTests() {
  static QString Source;
  return Source;
}

QString NoCameraText() {
  return QStringLiteral("未找到摄像头");
}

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
  // Many webcams offer only Motion-JPEG at useful sizes; decodebin passes raw frames through
  // and decodes compressed ones.
  return Source.isEmpty() ? QStringLiteral("v4l2src device=/dev/video0 ! decodebin") : Source;
}

void SetCameraSourceForTests(const QString &Source) {
  SourceForTests() = Source;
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
  FView->show();
  FState = TState::Live;
  StartPipeline();
  if (FPipeline == nullptr) {
    FView->Show({}, NoCameraText());
  }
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
  if (FOnDetach) {
    FOnDetach();
  }
}

void Tkelvideo::StartPipeline() {
  if (!GstReady()) {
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
    g_error_free(Error);
    if (Pipeline != nullptr) {
      gst_object_unref(Pipeline);
    }
    return;
  }
  if (Pipeline == nullptr) {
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
    return;
  }
  FPipeline = Pipeline;
  FSink = Sink;
  FTimer.start(PreviewRateMs);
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
      if (FView != nullptr) {
        FView->Show(FFrame, {});
      }
    }
  }
  // An unplugged or busy camera ends in an error, a finished source in end-of-stream.
  GstBus *Bus = gst_element_get_bus(FPipeline);
  GstMessage *Message =
      gst_bus_pop_filtered(Bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  gst_object_unref(Bus);
  if (Message != nullptr) {
    gst_message_unref(Message);
    CameraLost();
  }
}

void Tkelvideo::CameraLost() {
  StopPipeline();
  FFrame = QImage();
  if (FView != nullptr) {
    FView->Show({}, NoCameraText());
  }
}

} // namespace quadrel
