// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelPaintPicture.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <exception>

namespace quadrel {

void PaintPicture(QImage &Target, QImage Picture, TPoint P0, TPoint P1, TPoint P2) {
  const double Ux = double(P1.x) - P0.x;
  const double Uy = double(P1.y) - P0.y;
  const double Vx = double(P2.x) - P0.x;
  const double Vy = double(P2.y) - P0.y;
  // QPainter's smooth transform is bilinear, which aliases when shrinking: area-average first.
  const int Width =
      static_cast<int>(std::min(std::ceil(std::hypot(Ux, Uy)), double(Picture.width())));
  const int Height =
      static_cast<int>(std::min(std::ceil(std::hypot(Vx, Vy)), double(Picture.height())));
  if (Width < Picture.width() || Height < Picture.height()) {
    Picture = Picture.scaled(std::max(Width, 1), std::max(Height, 1), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
  }
  const QTransform Map(Ux / Picture.width(), Uy / Picture.width(), Vx / Picture.height(),
                       Vy / Picture.height(), P0.x, P0.y);
  QPainter Painter(&Target);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.setTransform(Map);
  Painter.drawImage(QPointF(0, 0), Picture);
}

// Qt spreads smooth scaling and transformed drawing of large pictures over its global pool,
// unless it runs on one of that pool's threads. Off the GUI thread the program's workers keep the
// cores busy already, so there the work goes to one of those threads, alone.
void WithoutQtFanOut(const std::function<void()> &Work) {
  QThreadPool *Pool = QThreadPool::globalInstance();
  const QCoreApplication *App = QCoreApplication::instance();
  if ((App != nullptr && QThread::currentThread() == App->thread()) ||
      Pool->contains(QThread::currentThread())) {
    Work();
    return;
  }
  std::exception_ptr Failure;
  QSemaphore Done;
  Pool->start([&] {
    try {
      Work();
    } catch (...) {
      Failure = std::current_exception();
    }
    Done.release();
  });
  Done.acquire();
  if (Failure) {
    std::rethrow_exception(Failure);
  }
}

} // namespace quadrel
