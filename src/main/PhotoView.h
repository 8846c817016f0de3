// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelFileIdentity.h"
#include "kelGDI.h"
#include "kelViewDescription.h"
#include "kelselectimage1.h"

#include <QImage>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace quadrel {

// The picture control of the main window: shows the view bitmap 1:1 in view pixels and
// paints the crop frame over it, so that the bitmap itself stays clean for the crop.
class TPhotoView : public QWidget {
  Q_OBJECT
public:
  using TMouseHandler = std::function<void(TShiftState Shift, int X, int Y)>;
  // Answers whether it used the key.
  using TKeyHandler = std::function<bool(const QKeyEvent &Event)>;
  using TWheelZoom = std::function<void(int Steps)>;

  explicit TPhotoView(QWidget *Parent = nullptr);

  void SetFrameDrawer(const Tkelselectbmp *Drawer) { FDrawer = Drawer; }
  void SetMouseHandlers(TMouseHandler Down, TMouseHandler Move);
  void SetKeyHandler(TKeyHandler Handler) { FOnKey = std::move(Handler); }
  // Ctrl with the wheel zooms; the wheel alone scrolls as before.
  void SetWheelZoom(TWheelZoom Handler) { FOnWheelZoom = std::move(Handler); }

  // The clean view bitmap: the photo as drawn, without the frame.
  const QImage &Bitmap() const { return FBitmap; }

  // Sizes the bitmap and the control; a new size starts white.
  void SetViewSize(int VW, int VH);
  // Draws the view onto a white bitmap sized for it, unless the bitmap already holds all of this
  // very view of this very file (same description and file identity). Where a damaged file
  // stops short the bitmap stays white, so no pixel of an earlier photo can remain.
  TDrawOutcome DrawPhoto(const TViewDescription &View);
  // Whether the bitmap holds all of this view of the file as it is now, so that nothing need be
  // drawn.
  bool Holds(const TViewDescription &View) const;
  // Shows a view drawn elsewhere as DrawPhoto would have drawn it, taking its buffer over; the
  // bitmap it replaces is handed back for reuse.
  QImage ShowView(const TViewDescription &View, QImage &&Bitmap, TDrawOutcome Outcome);
  // Whites the bitmap, keeping its size: a photo that failed must not show the one before.
  void Blank();
  // Puts the photo on a new background: Composite, of the bitmap's size, replaces its pixels.
  // The view still holds the same file, so nothing is drawn again until it changes.
  void ShowReplaced(const QImage &Composite);
  // The photo's own pixels under a new background, which a matte is computed from.
  const QImage &OwnPixels() const { return FOwn.isNull() ? FBitmap : FOwn; }
  // Takes a new background back off: the photo's own pixels again.
  void ShowOwn();
  // Counts every change of the bitmap's pixels, so a result computed from them can tell
  // whether it still fits.
  std::uint64_t DrawSerial() const { return FDrawSerial; }
  // The next DrawPhoto draws the file again, for a background taken back.
  void Undraw() { FDrawn.reset(); }
  // Takes the size of a view about to be drawn at once, showing the bitmap in hand stretched to
  // it until then; the bitmap itself is unchanged.
  void ShowPreview(int VW, int VH);
  // Back to the bitmap's own size, when the view will not be drawn at the previewed one.
  void EndPreview();

  // The frame painted over the bitmap; none hides it.
  void ShowFrame(const std::optional<TSelectFrame> &Frame);
  const std::optional<TSelectFrame> &ShownFrame() const { return FFrame; }

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;
  void focusInEvent(QFocusEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void moveEvent(QMoveEvent *Event) override;

private:
  struct TFileStamp {
    TViewDescription View;
    TFileIdentity File;
    bool operator==(const TFileStamp &) const = default;
  };
  // The view of the file as it is now, if the bitmap has the view's size.
  std::optional<TFileStamp> Stamp(const TViewDescription &View) const;

  // The widget area, in its own coordinates, that a frame's lines and handles can touch.
  QRect FrameArea(const TSelectFrame &Frame) const;
  void Dispatch(const TMouseHandler &Handler, QMouseEvent *Event, TShiftState Extra);

  QImage FBitmap;
  QImage FOwn; // the photo's own pixels while FBitmap shows them on a new background
  std::uint64_t FDrawSerial = 0;
  // Set only after a complete draw: anything less is drawn again next time.
  std::optional<TFileStamp> FDrawn;
  bool FWhite = false;
  std::optional<QSize> FPreview;
  std::optional<TSelectFrame> FFrame;
  const Tkelselectbmp *FDrawer = nullptr;
  TMouseHandler FOnMouseDown;
  TMouseHandler FOnMouseMove;
  TKeyHandler FOnKey;
  TWheelZoom FOnWheelZoom;
  int FWheelRemainder = 0;
};

// The box the photo scrolls in. Tab passes through the photo without scrolling it: Qt's scroll
// area would bring the whole control, larger than the box, into view on every focus change.
class TPhotoScroll : public QScrollArea {
public:
  using QScrollArea::QScrollArea;

protected:
  bool focusNextPrevChild(bool Next) override {
    // Past QScrollArea's own, which is the scroll to avoid.
    return QWidget::focusNextPrevChild(Next); // NOLINT(bugprone-parent-virtual-call)
  }
};

} // namespace quadrel
