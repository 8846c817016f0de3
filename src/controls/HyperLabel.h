// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

namespace quadrel {

// The page that ships beside the program in about/index.html (the build folder), or else the
// installed one in ../share/quadrel/about/index.html.
QUrl AboutPageUrl();
// The same for a program in ProgramDir.
QUrl AboutPageUrl(const QString &ProgramDir);

// A label that looks like a link under the mouse and opens URL when clicked.
class THyperLabel : public QLabel {
  Q_OBJECT // for qobject_cast and findChild

      public : using TNotifyEvent = std::function<void(THyperLabel *Sender)>;
  using TUrlOpener = std::function<bool(const QUrl &Url)>;

  explicit THyperLabel(QWidget *Owner = nullptr);
  explicit THyperLabel(const QString &Caption, QWidget *Owner = nullptr);

  const QString &URL() const { return FURL; }
  // Keeps the stored text when the new one differs only in the case of A-Z.
  void SetURL(const QString &Value);

  const QFont &HoverFont() const { return FHoverFont; }
  void SetHoverFont(const QFont &Value) { FHoverFont = Value; }
  // A QFont has no colour, so the hover font's text colour is a property of its own.
  const QColor &HoverFontColor() const { return FHoverFontColor; }
  void SetHoverFontColor(const QColor &Value) { FHoverFontColor = Value; }
  // Background while the mouse is over the label.
  const QColor &HoverColor() const { return FHoverColor; }
  void SetHoverColor(const QColor &Value) { FHoverColor = Value; }
  // Kept for callers that set it; the hover always shows the pointing hand.
  Qt::CursorShape HoverCursor() const { return FHoverCursor; }
  void SetHoverCursor(Qt::CursorShape Value) { FHoverCursor = Value; }

  const TNotifyEvent &OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Handler) { FOnClick = std::move(Handler); }
  const TNotifyEvent &OnMouseEnter() const { return FOnMouseEnter; }
  void SetOnMouseEnter(TNotifyEvent Handler) { FOnMouseEnter = std::move(Handler); }
  const TNotifyEvent &OnMouseLeave() const { return FOnMouseLeave; }
  void SetOnMouseLeave(TNotifyEvent Handler) { FOnMouseLeave = std::move(Handler); }

  // Lets tests see the links instead of opening them; returns the opener in use before.
  static TUrlOpener SetUrlOpener(TUrlOpener Opener);

Q_SIGNALS:
  // A click found nothing to open the link with (no browser, no file manager).
  void OpenFailed(const QUrl &Url);

protected:
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;

private:
  void Click();

  QFont FHoverFont;
  QColor FHoverFontColor;
  QColor FHoverColor;
  Qt::CursorShape FHoverCursor = Qt::PointingHandCursor;
  TNotifyEvent FOnClick;
  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseLeave;
  QString FURL;

  bool FHovered = false;
  bool FPressed = false;
  QFont FSavedFont;
  bool FSavedOwnFont = false;
  QPalette FSavedPalette;
  bool FSavedOwnPalette = false;
  bool FSavedAutoFill = false;
  QCursor FSavedCursor;
  bool FSavedOwnCursor = false;
};

} // namespace quadrel
