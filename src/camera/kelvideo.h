// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QPainter;
class QWidget;
// GStreamer's own declaration, repeated so that users of this header need no GStreamer headers.
typedef struct _GstElement GstElement;

namespace quadrel {

// The GStreamer source the camera window opens: the first camera, unless the command line or a
// test put its own source in place.
QString CameraSource();
// An empty Source restores the first camera.
void SetCameraSourceForTests(const QString &Source);
// From `--camera`: a device file (/dev/videoN) or the source part of a GStreamer launch line.
void UseCameraSource(const QString &Source);
// Whether a source was put in place of the cameras the device monitor finds.
bool CameraSourceChosen();
// The GStreamer source for a video device file.
QString DeviceSource(const QString &Device);

// A video capture device as GStreamer's device monitor lists it.
struct TCameraDevice {
  QString Name;
  QString Source; // a GStreamer source description
  QSize Best;     // its largest picture, if it says
};

// The video capture devices, first camera first; none where the monitor finds none.
std::vector<TCameraDevice> CameraDevices();
// "Name (1280×720)", as the camera list shows it.
QString DeviceLabel(const TCameraDevice &Device);

// What the picture area says when it has no picture.
QString NoCameraText();   // no camera at the device
QString CameraGoneText(); // a camera that sent pictures stopped
QString SourceFailedText(const QString &Source, const QString &Why);

class TkelvideoView;

// Live camera picture inside a host panel, and the frame it currently shows as a BMP file.
class Tkelvideo {
public:
  enum class TState { Idle, Live };

  // Creates nothing and talks to no device; Source is a GStreamer source description.
  Tkelvideo(QWidget *Panel, const QString &Source);
  ~Tkelvideo();
  Tkelvideo(const Tkelvideo &) = delete;
  Tkelvideo &operator=(const Tkelvideo &) = delete;

  // Covers the panel at its present size and starts the preview. A camera that cannot be
  // started leaves the area without a picture, saying so.
  void Open();
  // True only when a frame was written to FileName.
  bool SaveFrame(const QString &FileName);
  void Disconnect();

  TState State() const { return FState; }
  bool HasFrame() const { return !FFrame.isNull(); }
  QSize FrameSize() const { return FFrame.size(); }
  // Live, but the camera never started or has gone away.
  bool NoCamera() const { return FState == TState::Live && FPipeline == nullptr; }
  // Called at each detach from the camera.
  void SetOnDetach(std::function<void()> Fn) { FOnDetach = std::move(Fn); }
  // Called with each new frame, on the GUI thread.
  void SetOnFrame(std::function<void(const QImage &Frame)> Fn) { FOnFrame = std::move(Fn); }
  // Called when the picture is lost or never came; Problem() says why.
  void SetOnProblem(std::function<void()> Fn) { FOnProblem = std::move(Fn); }
  // Empty while live, or before Open.
  const QString &Problem() const { return FProblem; }
  // Painted over the picture: Target is where the frame of FrameSize() is drawn.
  using TOverlay = std::function<void(QPainter &Painter, const QRectF &Target, QSize Frame)>;
  void SetOverlay(TOverlay Fn);
  // Paints the overlay again, as between frames.
  void UpdateOverlay();

private:
  void StartPipeline();
  void StopPipeline();
  void Poll();
  void CameraLost(const QString &Why);
  void Fail(const QString &Problem);
  QString NotStartedText() const;

  QWidget *FPanel;
  QString FSource;
  TState FState = TState::Idle;
  QPointer<TkelvideoView> FView;
  GstElement *FPipeline = nullptr;
  GstElement *FSink = nullptr;
  QTimer FTimer;
  QImage FFrame;
  std::function<void()> FOnDetach;
  std::function<void(const QImage &)> FOnFrame;
  std::function<void()> FOnProblem;
  TOverlay FOverlay;
  QString FProblem;
  bool FEverFramed = false;
};

} // namespace quadrel
