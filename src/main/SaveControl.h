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
#include "ui_Form_main.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

namespace quadrel {

class TJPEGImage;
class TViewCache;
class TWorkingState;

class TSaveControl {
public:
  struct THooks {
    // The save dialog: true with FileName set on OK; FileName comes in as the name chosen last.
    std::function<bool(QString &FileName)> SaveName;
    // Draws the current photo's view under Frame without the frame, for the copy.
    std::function<void(const TSelectFrame &Frame)> DrawClean;
    std::function<void(int Index)> ShowPhoto;
    std::function<void(const QString &Text)> Status;
    // After a save of FileName; Said is what it put on the status line.
    std::function<void(const QString &FileName, const QString &Said)> Saved;
  };

  TSaveControl(const Ui::Form_main &Ui, const TMainFields &Fields, TWorkingState &State,
               TViewCache &Cache, THooks Hooks);

  void SaveOver(); // 保存
  void SaveAs();   // 另存为
  void Undo();     // 撤销
  // The crop a save would write now, the frame drawn again; throws for a crop with no pixel of
  // the photo, as a save refuses it.
  QImage CropToSave();
  // After a write of FileName (WrittenTo: a link's target): views of the file drawn before are
  // gone, and the shown photo, when it was that file, is read again.
  void Rewritten(const QString &FileName, const QString &WrittenTo);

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

  const Ui::Form_main &FUi;
  const TMainFields &FFields;
  TWorkingState &FState;
  TViewCache &FCache;
  THooks FHooks;
  QString FLastSaveName;
  TTrash FTrash = TTrash::ForUser();
  TSaveHistory FHistory;
};

} // namespace quadrel
