// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhotoView.h"

#include "kelGDI.h"
#include "kelOrientation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quadrel {
namespace {

// Half the handle circle plus the pen, so that a repaint covers everything DrawFrame touched.
constexpr int FrameMargin = 8;

TShiftState ShiftOf(const QMouseEvent *Event) {
  TShiftState Shift = 0;
  const Qt::KeyboardModifiers Keys = Event->modifiers();
  const Qt::MouseButtons Buttons = Event->buttons();
  if (Keys & Qt::ShiftModifier) {
    Shift |= ssShift;
  }
  if (Keys & Qt::AltModifier) {
    Shift |= ssAlt;
  }
  if (Keys & Qt::ControlModifier) {
    Shift |= ssCtrl;
  }
  if (Buttons & Qt::LeftButton) {
    Shift |= ssLeft;
  }
  if (Buttons & Qt::RightButton) {
    Shift |= ssRight;
  }
  if (Buttons & Qt::MiddleButton) {
    Shift |= ssMiddle;
  }
  return Shift;
}

} // namespace

TPhotoView::TPhotoView(QWidget *Parent) : QWidget(Parent) {
  setMouseTracking(true);
  // The bitmap covers the whole control, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A click or Tab gives it the keys: arrows step photos, Alt with the arrows moves the frame.
  setFocusPolicy(Qt::StrongFocus);
}

void TPhotoView::SetMouseHandlers(TMouseHandler Down, TMouseHandler Move) {
  FOnMouseDown = std::move(Down);
  FOnMouseMove = std::move(Move);
}

void TPhotoView::SetViewSize(int VW, int VH) {
  FPreview.reset();
  if (FBitmap.width() != VW || FBitmap.height() != VH) {
    QImage Resized(VW, VH, QImage::Format_RGB32);
    if (!Resized.isNull()) {
      Resized.fill(Qt::white);
    }
    FBitmap = std::move(Resized);
    FOwn = QImage();
    ++FDrawSerial;
    FDrawn.reset();
    FWhite = true;
    update();
  }
  const qreal Ratio = devicePixelRatioF();
  setFixedSize(static_cast<int>(std::ceil(VW / Ratio)), static_cast<int>(std::ceil(VH / Ratio)));
}

std::optional<TPhotoView::TFileStamp> TPhotoView::Stamp(const TViewDescription &View) const {
  const std::optional<TFileIdentity> File = FileIdentityOf(View.FileName);
  if (!File || FBitmap.width() != View.Width || FBitmap.height() != View.Height) {
    return std::nullopt;
  }
  return TFileStamp{View, *File};
}

TDrawOutcome TPhotoView::DrawPhoto(const TViewDescription &View) {
  const std::optional<TFileStamp> Now = Stamp(View);
  if (Now && FDrawn == Now) {
    return TDrawOutcome::Complete;
  }
  FOwn = QImage();
  if (!FWhite) {
    FBitmap.fill(Qt::white);
  }
  const TDrawOutcome Outcome = DrawTurned(View.FileName, FBitmap, View.Orientation);
  ++FDrawSerial;
  FPreview.reset();
  FWhite = false;
  FDrawn = Outcome == TDrawOutcome::Complete ? Now : std::nullopt;
  update();
  return Outcome;
}

bool TPhotoView::Holds(const TViewDescription &View) const {
  return FDrawn && FDrawn == Stamp(View);
}

QImage TPhotoView::ShowView(const TViewDescription &View, QImage &&Bitmap, TDrawOutcome Outcome) {
  QImage Previous = std::move(FBitmap);
  FBitmap = std::move(Bitmap);
  FOwn = QImage();
  ++FDrawSerial;
  FWhite = false;
  FDrawn = Outcome == TDrawOutcome::Complete ? Stamp(View) : std::nullopt;
  SetViewSize(FBitmap.width(), FBitmap.height());
  update();
  return Previous;
}

void TPhotoView::EndPreview() {
  if (FPreview) {
    SetViewSize(FBitmap.width(), FBitmap.height());
  }
}

void TPhotoView::Blank() {
  EndPreview();
  FOwn = QImage();
  if (!FWhite) {
    FBitmap.fill(Qt::white);
    ++FDrawSerial;
    FWhite = true;
    update();
  }
  FDrawn.reset();
}

void TPhotoView::ShowReplaced(const QImage &Composite) {
  if (Composite.size() != FBitmap.size()) {
    return;
  }
  if (FOwn.isNull()) {
    FOwn = std::move(FBitmap);
  }
  FBitmap = Composite.convertToFormat(QImage::Format_RGB32);
  ++FDrawSerial;
  update();
}

void TPhotoView::ShowOwn() {
  if (FOwn.isNull()) {
    return;
  }
  FBitmap = std::move(FOwn);
  FOwn = QImage();
  ++FDrawSerial;
  update();
}

void TPhotoView::ShowPreview(int VW, int VH) {
  if (FBitmap.isNull() || VW <= 0 || VH <= 0) {
    return;
  }
  FPreview = QSize(VW, VH);
  const qreal Ratio = devicePixelRatioF();
  setFixedSize(static_cast<int>(std::ceil(VW / Ratio)), static_cast<int>(std::ceil(VH / Ratio)));
  update();
}

QRect TPhotoView::FrameArea(const TSelectFrame &Frame) const {
  // Frames can be dragged arbitrarily far, so the sums are kept in 64 bits before clipping.
  long long MinX = Frame.Points[0].x, MaxX = MinX, MinY = Frame.Points[0].y, MaxY = MinY;
  for (const TPoint &P : Frame.Points) {
    MinX = std::min<long long>(MinX, P.x);
    MaxX = std::max<long long>(MaxX, P.x);
    MinY = std::min<long long>(MinY, P.y);
    MaxY = std::max<long long>(MaxY, P.y);
  }
  const qreal Ratio = devicePixelRatioF();
  auto Clip = [](long long V, int Limit) {
    return static_cast<int>(std::clamp<long long>(V, 0, Limit));
  };
  const int L = Clip(static_cast<long long>(std::floor((MinX - FrameMargin) / Ratio)), width());
  const int T = Clip(static_cast<long long>(std::floor((MinY - FrameMargin) / Ratio)), height());
  const int R = Clip(static_cast<long long>(std::ceil((MaxX + FrameMargin) / Ratio)), width());
  const int B = Clip(static_cast<long long>(std::ceil((MaxY + FrameMargin) / Ratio)), height());
  return QRect(QPoint(L, T), QPoint(R - 1, B - 1));
}

void TPhotoView::ShowFrame(const std::optional<TSelectFrame> &Frame) {
  if (FFrame) {
    update(FrameArea(*FFrame));
  }
  FFrame = Frame;
  if (FFrame) {
    update(FrameArea(*FFrame));
  }
}

void TPhotoView::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  const qreal Ratio = devicePixelRatioF();
  const QRect Area = Event->rect();
  Painter.fillRect(Area, palette().window());
  const QSizeF Shown = FPreview ? QSizeF(*FPreview) : QSizeF(FBitmap.size());
  if (!FBitmap.isNull() && !Shown.isEmpty()) {
    // Unsmoothed: a preview lasts one render, and the exposed part alone is scaled.
    const double Sx = FBitmap.width() / Shown.width();
    const double Sy = FBitmap.height() / Shown.height();
    const QRectF Source(Area.x() * Ratio * Sx, Area.y() * Ratio * Sy, Area.width() * Ratio * Sx,
                        Area.height() * Ratio * Sy);
    Painter.drawImage(QRectF(Area), FBitmap, Source);
  }
  if (FFrame && FDrawer != nullptr) {
    Painter.scale(1 / Ratio, 1 / Ratio);
    // The frame is drawn on the bitmap, so none of it shows beyond the bitmap's edges.
    const QRectF Exposed(Area.x() * Ratio, Area.y() * Ratio, Area.width() * Ratio,
                         Area.height() * Ratio);
    Painter.setClipRect(Exposed.intersected(QRectF(QPointF(0, 0), Shown)));
    FDrawer->DrawFrame(*FFrame, Painter);
  }
  if (hasFocus()) {
    // Round the part of the photo in sight: the control itself is mostly out of view.
    Painter.resetTransform();
    Painter.setClipping(false);
    const QRect Seen = visibleRegion().boundingRect().adjusted(1, 1, -2, -2);
    Painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    Painter.drawRect(Seen);
  }
}

void TPhotoView::focusInEvent(QFocusEvent *Event) {
  QWidget::focusInEvent(Event);
  update();
}

void TPhotoView::focusOutEvent(QFocusEvent *Event) {
  QWidget::focusOutEvent(Event);
  update();
}

void TPhotoView::moveEvent(QMoveEvent *Event) {
  QWidget::moveEvent(Event);
  // A scroll moves the pixels in sight, the focus lines with them.
  if (hasFocus()) {
    update();
  }
}

void TPhotoView::Dispatch(const TMouseHandler &Handler, QMouseEvent *Event, TShiftState Extra) {
  if (!Handler) {
    return;
  }
  const qreal Ratio = devicePixelRatioF();
  const QPointF P = Event->position() * Ratio;
  Handler(ShiftOf(Event) | Extra, static_cast<int>(std::floor(P.x())),
          static_cast<int>(std::floor(P.y())));
}

void TPhotoView::mousePressEvent(QMouseEvent *Event) {
  Dispatch(FOnMouseDown, Event, 0);
}

void TPhotoView::mouseDoubleClickEvent(QMouseEvent *Event) {
  // Qt sends the second press of a double click as this event alone.
  Dispatch(FOnMouseDown, Event, ssDouble);
}

void TPhotoView::mouseMoveEvent(QMouseEvent *Event) {
  Dispatch(FOnMouseMove, Event, 0);
}

void TPhotoView::keyPressEvent(QKeyEvent *Event) {
  if (FOnKey && FOnKey(*Event)) {
    Event->accept();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TPhotoView::wheelEvent(QWheelEvent *Event) {
  if (!(Event->modifiers() & Qt::ControlModifier) || !FOnWheelZoom) {
    Event->ignore(); // the scroll area scrolls
    return;
  }
  // 120 units a notch; touchpads send smaller steps that add up.
  FWheelRemainder += Event->angleDelta().y();
  const int Steps = FWheelRemainder / 120;
  FWheelRemainder -= Steps * 120;
  if (Steps != 0) {
    FOnWheelZoom(Steps);
  }
  Event->accept();
}

} // namespace quadrel
