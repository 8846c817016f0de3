// SPDX-License-Identifier: GPL-3.0-or-later
#include "IdPhotoFixtures.h"

#include "CropEngine.h"
#include "jpegfixtures.h"

#include <QFile>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace quadrel::test {

const TSizePreset &Preset(QStringView Name) {
  for (const TSizePreset &Each : SizePresets()) {
    if (Each.Name.startsWith(Name)) {
      return Each;
    }
  }
  throw std::invalid_argument("no such preset");
}

QImage WithHeadroom(const QImage &Photo) {
  const int Rows = Photo.height() / 8;
  QImage Out(Photo.width(), Photo.height() + Rows, QImage::Format_RGB32);
  QPainter Painter(&Out);
  Painter.drawImage(0, Rows, Photo);
  // The astronaut's hair comes within 11 rows of her photo's top edge: its row 8 repeated.
  Painter.drawImage(QRect(0, 0, Photo.width(), Rows), Photo.copy(0, 8, Photo.width(), 1));
  return Out;
}

TIdPhotoMaker::TIdPhotoMaker(QString Folder, std::shared_ptr<TFaceModels> Models)
    : FFolder(std::move(Folder)), FFramer(std::move(Models)) {}

QString TIdPhotoMaker::Enlarged(const TPortrait &Portrait, int Factor) {
  const QString Path = FFolder + QStringLiteral("/%1-x%2.jpg").arg(Portrait.Name).arg(Factor);
  if (!QFile::exists(Path)) {
    // Only where the hair shows against a plain backdrop: Grace Hopper's cap meets a flag.
    const QImage Photo =
        Portrait.HairTop ? WithHeadroom(ReadPhoto(Portrait.Path)) : ReadPhoto(Portrait.Path);
    EXPECT_TRUE(WriteFile(Path, Jpeg(Photo.scaled(Photo.size() * Factor, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation))));
  }
  return Path;
}

QImage TIdPhotoMaker::Cut(const QString &Photo, int Zoom, QPoint Frame, const TSizePreset &Preset) {
  const TRenderedCrop Rendered =
      RenderCrop({Photo,
                  Zoom,
                  {Frame.x(), Frame.y(), Frame.x() + Preset.Width, Frame.y() + Preset.Height},
                  Preset.Width,
                  Preset.Height,
                  false});
  return Rendered.Crop.Picture;
}

QImage TIdPhotoMaker::Crop(const TPortrait &Portrait, int Factor, const TSizePreset &Preset) {
  const QString Photo = Enlarged(Portrait, Factor);
  const TFrameResult Placed = FFramer.Place(Photo, Preset.Width, Preset.Height, Preset.Rule);
  EXPECT_TRUE(Placed.Placed && Placed.Flags == 0) << Portrait.Name << " flags " << Placed.Flags;
  return Cut(Photo, Placed.Zoom, {Placed.FrameLeft, Placed.FrameTop}, Preset);
}

QImage TIdPhotoMaker::SmallerHead(const TPortrait &Portrait, int Factor, const TSizePreset &Preset,
                                  double ZoomShare) {
  const QString Photo = Enlarged(Portrait, Factor);
  const TFrameResult Placed = FFramer.Place(Photo, Preset.Width, Preset.Height, Preset.Rule);
  const QSize Size = ReadPhoto(Photo).size();
  const auto Scale = [&Size](int Zoom) {
    return double(ZoomedSide(Size.width(), Zoom)) / Size.width();
  };
  const int Zoom = static_cast<int>(std::lround(Placed.Zoom * ZoomShare));
  const double EyeX = (Placed.Face.LeftEye.x() + Placed.Face.RightEye.x()) / 2.0;
  const double HairMargin = Placed.Face.HairTop * Scale(Placed.Zoom) - Placed.FrameTop;
  const QPoint Frame(static_cast<int>(std::lround(EyeX * Scale(Zoom) - Preset.Width / 2.0)),
                     static_cast<int>(std::lround(Placed.Face.HairTop * Scale(Zoom) - HairMargin)));
  return Cut(Photo, Zoom, Frame, Preset);
}

QImage TIdPhotoMaker::Rolled(const TPortrait &Portrait, int Factor, const TSizePreset &Preset,
                             double Degrees) {
  const QString Photo = Enlarged(Portrait, Factor);
  const TFrameResult Placed = FFramer.Place(Photo, Preset.Width, Preset.Height, Preset.Rule);
  const QImage Upright = ReadPhoto(Photo);
  const QPointF Eyes = (Placed.Face.LeftEye + Placed.Face.RightEye) / 2.0;
  QImage Turned(Upright.size(), QImage::Format_RGB32);
  Turned.fill(Qt::white);
  {
    QPainter Painter(&Turned);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.setTransform(
        QTransform().translate(Eyes.x(), Eyes.y()).rotate(Degrees).translate(-Eyes.x(), -Eyes.y()));
    Painter.drawImage(0, 0, Upright);
  }
  const QString TurnedPath = FFolder + QStringLiteral("/%1-turned.jpg").arg(Portrait.Name);
  EXPECT_TRUE(WriteFile(TurnedPath, Jpeg(Turned)));
  return Cut(TurnedPath, Placed.Zoom, {Placed.FrameLeft, Placed.FrameTop}, Preset);
}

QString TIdPhotoMaker::Save(const QString &Name, const QImage &Picture, int Dpi) {
  const QString Path = FFolder + u'/' + Name;
  SaveCrop(Picture, 90, Dpi, Path, nullptr);
  return Path;
}

QImage Lit(const QImage &Picture, double Factor) {
  QImage Out = Picture.convertToFormat(QImage::Format_RGB32);
  for (int Y = 0; Y < Out.height(); ++Y) {
    auto *Row = reinterpret_cast<QRgb *>(Out.scanLine(Y));
    for (int X = 0; X < Out.width(); ++X) {
      const auto Channel = [Factor](int Value) {
        return std::clamp(static_cast<int>(std::lround(Value * Factor)), 0, 255);
      };
      Row[X] = qRgb(Channel(qRed(Row[X])), Channel(qGreen(Row[X])), Channel(qBlue(Row[X])));
    }
  }
  return Out;
}

QImage Blurred(const QImage &Picture, double Sigma) {
  const int Radius = static_cast<int>(std::ceil(3 * Sigma));
  std::vector<double> Kernel(static_cast<std::size_t>(2 * Radius + 1));
  double Sum = 0;
  for (int I = -Radius; I <= Radius; ++I) {
    Sum += Kernel[static_cast<std::size_t>(I + Radius)] = std::exp(-I * I / (2 * Sigma * Sigma));
  }
  const QImage Source = Picture.convertToFormat(QImage::Format_RGB32);
  // One pass along rows, then one along columns, edges repeated.
  const auto Pass = [&](const QImage &In, bool Across) {
    QImage Out(In.size(), QImage::Format_RGB32);
    for (int Y = 0; Y < In.height(); ++Y) {
      for (int X = 0; X < In.width(); ++X) {
        double R = 0, G = 0, B = 0;
        for (int I = -Radius; I <= Radius; ++I) {
          const int SX = Across ? std::clamp(X + I, 0, In.width() - 1) : X;
          const int SY = Across ? Y : std::clamp(Y + I, 0, In.height() - 1);
          const QRgb P = In.pixel(SX, SY);
          const double W = Kernel[static_cast<std::size_t>(I + Radius)] / Sum;
          R += W * qRed(P);
          G += W * qGreen(P);
          B += W * qBlue(P);
        }
        Out.setPixel(X, Y, qRgb(int(std::lround(R)), int(std::lround(G)), int(std::lround(B))));
      }
    }
    return Out;
  };
  return Pass(Pass(Source, true), false);
}

QImage Twice(const QImage &Picture) {
  QImage Out(Picture.width() * 2, Picture.height(), QImage::Format_RGB32);
  QPainter Painter(&Out);
  Painter.drawImage(0, 0, Picture);
  Painter.drawImage(Picture.width(), 0, Picture);
  return Out;
}

QImage Repainted(const QImage &Picture, QRgb Colour) {
  QImage Out = Picture.convertToFormat(QImage::Format_RGB32);
  const int W = Out.width();
  const int H = Out.height();
  // Near the colour of where the fill starts: the backdrop's mottling, not the hair's edge.
  const auto Near = [](QRgb A, QRgb B) {
    return std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) +
               std::abs(qBlue(A) - qBlue(B)) <
           60;
  };
  std::vector<char> Seen(static_cast<std::size_t>(W) * H, 0);
  std::vector<QPoint> Todo;
  // From every pixel of the top row, each within reach of its own colour: the backdrop shades
  // from side to side.
  for (int X = 0; X < W; ++X) {
    const QPoint Start(X, 0);
    const QRgb Seed = Picture.pixel(Start);
    Todo.push_back(Start);
    while (!Todo.empty()) {
      const QPoint P = Todo.back();
      Todo.pop_back();
      if (P.x() < 0 || P.y() < 0 || P.x() >= W || P.y() >= H) {
        continue;
      }
      const std::size_t At = static_cast<std::size_t>(P.y()) * W + P.x();
      if (Seen[At] || !Near(Out.pixel(P), Seed)) {
        continue;
      }
      Seen[At] = 1;
      Out.setPixel(P, Colour);
      Todo.insert(Todo.end(),
                  {P + QPoint(1, 0), P - QPoint(1, 0), P + QPoint(0, 1), P - QPoint(0, 1)});
    }
  }
  return Out;
}

} // namespace quadrel::test
