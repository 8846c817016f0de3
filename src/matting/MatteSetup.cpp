// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatteSetup.h"

#include "PersonModel.h"
#include "kelViewSize.h"

#include <QRegularExpression>

namespace quadrel {

bool ParseBackground(const QString &Text, TBackground &Background) {
  static const QRegularExpression Hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  if (Text == QLatin1String("keep")) {
    Background.reset();
  } else if (Text == QLatin1String("white") || Text == u"白色") {
    Background = WhiteBackground;
  } else if (Text == QLatin1String("blue") || Text == u"蓝色") {
    Background = BlueBackground;
  } else if (Text == QLatin1String("red") || Text == u"红色") {
    Background = RedBackground;
  } else if (Hex.match(Text).hasMatch()) {
    Background = 0xff000000u | Text.mid(1).toUInt(nullptr, 16);
  } else {
    return false;
  }
  return true;
}

QString ColourName(QRgb Colour) {
  return QStringLiteral("#%1").arg(Colour & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper();
}

QString MatteOutcomeText(TMatteOutcome Outcome, QRgb Colour) {
  switch (Outcome) {
  case TMatteOutcome::Replaced:
    return QStringLiteral("已换为 %1").arg(ColourName(Colour));
  case TMatteOutcome::NotPlain:
    return QStringLiteral("未安装抠图模型，只能在纯色背景上换底色");
  case TMatteOutcome::Unreliable:
    return QStringLiteral("分不清人和背景，无法换底色");
  case TMatteOutcome::SeveralPeople:
    return QStringLiteral("画面里有多个人，无法确定换谁");
  case TMatteOutcome::NoFace:
    break;
  }
  return QStringLiteral("未找到人脸，无法换底色");
}

TMatteRequest RequestForView(const TFrameResult &Placed, QSize Photo, QSize View, QSize Frame,
                             QRgb Colour) {
  TMatteRequest Request;
  Request.Colour = Colour;
  Request.Model = TPersonModel::Shared();
  if (!Placed.Placed || Photo.isEmpty() || View.isEmpty()) {
    return Request;
  }
  // The placement's frame lies in the view at its own zoom; this view may be at another.
  const double PlacedWidth = ZoomedSide(Photo.width(), Placed.Zoom);
  const double PlacedHeight = ZoomedSide(Photo.height(), Placed.Zoom);
  const double SX = PlacedWidth > 0 ? View.width() / PlacedWidth : 0.0;
  const double SY = PlacedHeight > 0 ? View.height() / PlacedHeight : 0.0;
  const QRectF Crop(Placed.FrameLeft * SX, Placed.FrameTop * SY, Frame.width() * SX,
                    Frame.height() * SY);
  Request.CropArea = Crop.toAlignedRect();
  const double PX = static_cast<double>(View.width()) / Photo.width();
  const double PY = static_cast<double>(View.height()) / Photo.height();
  for (const QPointF &P : Placed.FacePoints) {
    Request.FacePoints.emplace_back(P.x() * PX, P.y() * PY);
  }
  for (const std::vector<QPointF> &Other : Placed.OtherFaces) {
    std::vector<QPointF> &Points = Request.OtherFaces.emplace_back();
    for (const QPointF &P : Other) {
      Points.emplace_back(P.x() * PX, P.y() * PY);
    }
  }
  return Request;
}

} // namespace quadrel
