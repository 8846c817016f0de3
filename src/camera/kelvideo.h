// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;
// GStreamer's own declaration, repeated so that users of this header need no GStreamer headers.
typedef struct _GstElement GstElement;

namespace quadrel {

// The GStreamer source the camera window opens: the first camera, unless a test put
// its own source in place.
QString CameraSource();
// An empty Source restores the first camera.
void SetCameraSourceForTests(const QString &Source);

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

private:
  void StartPipeline();
  void StopPipeline();
  void Poll();
  void CameraLost();

  QWidget *FPanel;
  QString FSource;
  TState FState = TState::Idle;
  QPointer<TkelvideoView> FView;
  GstElement *FPipeline = nullptr;
  GstElement *FSink = nullptr;
  QTimer FTimer;
  QImage FFrame;
  std::function<void()> FOnDetach;
};

} // namespace quadrel
