// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoothIdPhoto.h"

#include "BatchBackground.h"
#include "CropEngine.h"
#include "kelerror.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace quadrel {

// Turns a filed photo into its ID photo in one pass: the framer places the crop, the crop is
// rendered, on the order's background colour if it has one, and the result is saved in a folder
// beside the photo. Every check throws before the save is reached. The target path depends only on
// the photo's path, so the same photo gives the same name each time.
QString IdPhotoFileName(const QString &Photo) {
  const QFileInfo Info(Photo);
  return Info.absolutePath() + u'/' + IdPhotoFolderName + u'/' + Info.fileName();
}

QString WriteIdPhoto(const QString &Photo, const TIdPhotoOrder &Order, TAutoFramer &Framer) {
  const TBoothTarget &T = Order.Target;
  const TFrameResult Placed = Framer.Place(Photo, T.Width, T.Height, T.Rule);
  if (!Placed.Error.isEmpty()) {
    throw EKelError(Placed.Error);
  }
  if (!Placed.Placed) {
    throw EKelError(QStringLiteral("未找到人脸，没有保存证件照"));
  }
  const TCropRequest Request{
      Photo,
      Placed.Zoom,
      {Placed.FrameLeft, Placed.FrameTop, Placed.FrameLeft + T.Width, Placed.FrameTop + T.Height},
      T.Width,
      T.Height,
      false};
  TRenderedCrop Rendered;
  if (Order.Background) {
    const QSize Size = QImageReader(Photo).size();
    Rendered = RenderCropOnColour(Request, Placed, Size, *Order.Background, nullptr).Rendered;
  } else {
    Rendered = RenderCrop(Request);
  }
  if (!Rendered.Crop.AnyPhotoPixel) {
    throw EKelError(QStringLiteral("取景框不在照片上，没有可保存的内容"));
  }
  // The folder is made only now, after the checks, so a photo without a face leaves no empty
  // folder behind. mkpath also succeeds when the folder already exists.
  const QString Target = IdPhotoFileName(Photo);
  const QString Folder = QFileInfo(Target).absolutePath();
  if (!QDir().mkpath(Folder)) {
    throw CannotCreateFile(Folder);
  }
  // The folder may hold links someone else put there: they are refused, not followed.
  SaveCrop(Rendered.Crop.Picture, Order.Quality, Order.Dpi, Target, nullptr, TLinks::Refuse);
  return Target;
}

} // namespace quadrel
