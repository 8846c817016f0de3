// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 保存, 另存为 and 撤销: the pixels under the frame, at the output size and quality the fields
// say, written over the photo or under a chosen name. A replaced original goes into the trash,
// and undo takes the last one back. With a file-size window in 大小 … KB the quality is searched
// down from the field's for the highest whose file fits.

#include "CropCut.h"
#include "MainFields.h"
#include "kelSaveHistory.h"
#include "kelTrash.h"
#include "kelselectimage1.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace quadrel {

class TJPEGImage;
class TPhotoView;
class TViewControl;
class TViewCache;
class TWorkingState;

class TSaveControl : public QObject {
  Q_OBJECT
public:
  // The save dialog: true with FileName set on OK; FileName comes in as the name chosen last.
  using TSaveName = std::function<bool(QString &FileName)>;

  // The crop is cut from Image as View draws it.
  TSaveControl(const TMainFields &Fields, TPhotoView &Image, TViewControl &View,
               TWorkingState &State, TViewCache &Cache, TSaveName SaveName);

  // 保存: over the photo, or over Target instead (the batch's file for it in 逐张检查).
  void SaveOver(const QString &Target = QString());
  void SaveAs(); // 另存为
  void Undo();   // 撤销
  // The crop a save would write now, the frame drawn again; throws for a crop with no pixel of
  // the photo, as a save refuses it.
  // Inside, if given, gets the part of the crop that holds the photo's pixels.
  QImage CropToSave(QRect *Inside = nullptr);
  // After a write of FileName (WrittenTo: a link's target): views of the file drawn before are
  // gone, and the shown photo, when it was that file, is read again.
  void Rewritten(const QString &FileName, const QString &WrittenTo);

Q_SIGNALS:
  void Status(const QString &Text);
  // After a save of FileName; Said is what it put on the status line, Inside the part of the
  // crop that holds the photo's pixels.
  void Saved(const QString &FileName, const QString &Said, QRect Inside);
  // Whether 撤销 has a save to take back.
  void UndoAvailable(bool Available);

private:
  // The bitmap of the output size, copied from the clean view under the frame F.
  TCrop RenderCrop(TSelectFrame &F);
  // A crop with no pixel of the shown photo would replace a photo with white.
  void RefuseEmptyCrop(bool AnyPhotoPixel) const;
  // The status line's word on the size: empty without a window.
  QString Encode(const QImage &Crop, TJPEGImage &Jpeg) const;
  // The first Save As offers the photo's name in the photo folder, marked as the crop.
  QString SuggestedName() const;
  // What the status line says of a crop besides where it went.
  static QStringList Notes(const QString &SizeText, double OffViewShare);
  // Returns what it put on the status line.
  QString Write(TJPEGImage &Jpeg, const QString &FileName, QStringList Notes);
  void UpdateUndoButton();

  const TMainFields &FFields;
  TPhotoView &FImage;
  TViewControl &FView;
  TWorkingState &FState;
  TViewCache &FCache;
  TSaveName FSaveName;
  QString FLastSaveName;
  TTrash FTrash = TTrash::ForUser();
  TSaveHistory FHistory;
};

} // namespace quadrel
