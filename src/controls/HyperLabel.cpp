// SPDX-License-Identifier: GPL-3.0-or-later
#include "HyperLabel.h"

#include "kelstr.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>

namespace quadrel {
namespace {

THyperLabel::TUrlOpener &UrlOpener() {
  static THyperLabel::TUrlOpener Opener = &QDesktopServices::openUrl;
  return Opener;
}

// Text with a scheme is a URL, anything else a path on this machine.
QUrl LinkTarget(const QString &Text) {
  const QUrl Url(Text);
  // A one-letter scheme is a Windows drive letter.
  if (Url.scheme().size() > 1) {
    return Url;
  }
  return QUrl::fromLocalFile(Text);
}

} // namespace

QUrl AboutPageUrl() {
  return AboutPageUrl(QCoreApplication::applicationDirPath());
}

QUrl AboutPageUrl(const QString &ProgramDir) {
  const QString BesideProgram = ProgramDir + QStringLiteral("/about/index.html");
  if (QFileInfo::exists(BesideProgram)) {
    return QUrl::fromLocalFile(BesideProgram);
  }
  // Installed as <prefix>/bin/Quadrel with the page in <prefix>/share, for any prefix.
  return QUrl::fromLocalFile(
      QDir::cleanPath(ProgramDir + QStringLiteral("/../share/quadrel/about/index.html")));
}

THyperLabel::THyperLabel(QWidget *Owner) : QLabel(Owner) {
  FURL = AboutPageUrl().toString(QUrl::FullyEncoded);
  FHoverFont = font();
  FHoverFont.setUnderline(true);
  FHoverFontColor = Qt::blue;
  // The system's button-face colour.
  FHoverColor = QGuiApplication::palette().color(QPalette::Button);
}

THyperLabel::THyperLabel(const QString &Caption, QWidget *Owner) : THyperLabel(Owner) {
  setText(Caption);
}

void THyperLabel::SetURL(const QString &Value) {
  if (AsciiLower(Value) != AsciiLower(FURL)) {
    FURL = Value;
  }
}

THyperLabel::TUrlOpener THyperLabel::SetUrlOpener(TUrlOpener Opener) {
  return std::exchange(UrlOpener(), std::move(Opener));
}

void THyperLabel::enterEvent(QEnterEvent *Event) {
  QLabel::enterEvent(Event);
  // A second enter must not save the hover look as the normal one.
  if (FHovered) {
    return;
  }
  FHovered = true;
  FSavedFont = font();
  FSavedOwnFont = testAttribute(Qt::WA_SetFont);
  setFont(FHoverFont);
  FSavedPalette = palette();
  FSavedOwnPalette = testAttribute(Qt::WA_SetPalette);
  FSavedAutoFill = autoFillBackground();
  QPalette Hover = FSavedPalette;
  Hover.setColor(foregroundRole(), FHoverFontColor);
  Hover.setColor(backgroundRole(), FHoverColor);
  setPalette(Hover);
  setAutoFillBackground(true);
  FSavedCursor = cursor();
  FSavedOwnCursor = testAttribute(Qt::WA_SetCursor);
  setCursor(Qt::PointingHandCursor);
  if (FOnMouseEnter) {
    FOnMouseEnter(this);
  }
}

void THyperLabel::leaveEvent(QEvent *Event) {
  QLabel::leaveEvent(Event);
  // With a button held the enter can be skipped and the leave still arrive.
  if (!FHovered) {
    return;
  }
  FHovered = false;
  // A default-constructed font or palette sets nothing, so what was inherited stays inherited.
  setFont(FSavedOwnFont ? FSavedFont : QFont());
  setPalette(FSavedOwnPalette ? FSavedPalette : QPalette());
  setAutoFillBackground(FSavedAutoFill);
  if (FSavedOwnCursor) {
    setCursor(FSavedCursor);
  } else {
    unsetCursor();
  }
  if (FOnMouseLeave) {
    FOnMouseLeave(this);
  }
}

void THyperLabel::mousePressEvent(QMouseEvent *Event) {
  QLabel::mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton) {
    FPressed = true;
    Event->accept();
  }
}

void THyperLabel::mouseReleaseEvent(QMouseEvent *Event) {
  QLabel::mouseReleaseEvent(Event);
  if (Event->button() != Qt::LeftButton || !FPressed) {
    return;
  }
  FPressed = false;
  Event->accept();
  if (rect().contains(Event->position().toPoint())) {
    Click();
  }
}

void THyperLabel::Click() {
  if (FOnClick) {
    FOnClick(this);
  }
  // "explorer.exe URL" for web links and the shell's "open" for the rest both become the
  // desktop's URL handler here; a web link is always read as a URL.
  const bool WebLink = AsciiLower(FURL.left(5)) == QStringLiteral("http:");
  const QUrl Target = WebLink ? QUrl(FURL) : LinkTarget(FURL);
  if (UrlOpener() && !UrlOpener()(Target)) {
    Q_EMIT OpenFailed(Target);
  }
}

} // namespace quadrel
