// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveControl.h"

#include "CropCut.h"
#include "CropEngine.h"
#include "MainFields.h"
#include "PhotoView.h"
#include "SizeLimit.h"
#include "ViewControl.h"
#include "WorkingState.h"
#include "kelViewCache.h"
#include "kelerror.h"
#include "kelimage.h"
#include "kelstr.h"
#include "kelwindows.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <cmath>

namespace quadrel {
TSaveControl::TSaveControl(const TMainFields &Fields, TPhotoView &Image, TViewControl &View,
                           TWorkingState &State, TViewCache &Cache, TSaveName SaveName)
    : FFields(Fields), FImage(Image), FView(View), FState(State), FCache(Cache),
      FSaveName(std::move(SaveName)) {}

void TSaveControl::SaveOver(const QString &Target) {
  TSelectFrame F{};
  TCrop Crop = RenderCrop(F);
  FImage.ShowFrame(F);
  RefuseEmptyCrop(Crop.AnyPhotoPixel);
  TJPEGImage Jpeg;
  const QString SizeText = Encode(Crop.Picture, Jpeg);
  if (!FState.HasCurrent()) {
    throw ListIndexOutOfBounds(FState.CurIndex());
  }
  const QString FileName = Target.isEmpty() ? FState.FileList()[FState.CurIndex()] : Target;
  const QString Said = Write(Jpeg, FileName, Notes(SizeText, Crop.OffViewShare));
  Q_EMIT Saved(FileName, Said, Crop.Inside);
  InfoBox(QStringLiteral("保存完毕"));
}

void TSaveControl::SaveAs() {
  if (!FState.HasCurrent()) {
    // A crop of no photo would be a blank file reported as saved.
    Q_EMIT Status(QStringLiteral("没有照片可保存"));
    return;
  }
  QString Name = FLastSaveName.isEmpty() ? SuggestedName() : FLastSaveName;
  if (!FSaveName(Name)) {
    return;
  }
  // A bare name is one in the photo folder, where the dialog opened.
  Name = QDir(FFields.Folder()).absoluteFilePath(Name);
  FLastSaveName = Name;
  Name = EnsureExt(Name, QStringLiteral(".jpg"));
  TSelectFrame F{};
  const TCrop Crop = RenderCrop(F);
  TJPEGImage Jpeg;
  const QString SizeText = Encode(Crop.Picture, Jpeg);
  FImage.ShowFrame(F);
  RefuseEmptyCrop(Crop.AnyPhotoPixel);
  const QString Said = Write(Jpeg, Name, Notes(SizeText, Crop.OffViewShare));
  Q_EMIT Saved(Name, Said, Crop.Inside);
  InfoBox(QStringLiteral("保存完毕"));
}

QString TSaveControl::SuggestedName() const {
  // Never the photo's own name: the dialog replaces a file without asking.
  const QFileInfo Photo(FState.FileList()[FState.CurIndex()]);
  const QString Suffix = Photo.suffix().isEmpty() ? QStringLiteral("jpg") : Photo.suffix();
  return QDir(FFields.Folder())
      .filePath(Photo.completeBaseName() + QStringLiteral("-证件照.") + Suffix);
}

QImage TSaveControl::CropToSave(QRect *Inside) {
  TSelectFrame F{};
  const TCrop Crop = RenderCrop(F);
  FImage.ShowFrame(F);
  RefuseEmptyCrop(Crop.AnyPhotoPixel);
  if (Inside != nullptr) {
    *Inside = Crop.Inside;
  }
  return Crop.Picture;
}

void TSaveControl::Undo() {
  // Whatever happens, the button says whether anything is left to take back.
  const auto Update = qScopeGuard([this] { UpdateUndoButton(); });
  const QString Restored = FHistory.UndoLast();
  FCache.DropFile(Restored);
  const int Index = FState.IndexOf(Restored);
  if (Index >= 0) {
    FState.SetCurIndex(Index);
    FState.Reload();
    FView.ShowPhoto(Index);
  }
  Q_EMIT Status(QStringLiteral("已恢复原照片：%1").arg(Restored));
}

TCrop TSaveControl::RenderCrop(TSelectFrame &F) {
  const int Width = FFields.OutputWidth();
  const int Height = FFields.OutputHeight();
  FState.Selector().GetFrame(F);
  FView.ShowPhotoFrame(FState.CurIndex(), F, false);
  return CutCrop(FImage.Bitmap(), QPoint(0, 0), {F.Left, F.Top, F.Points[4].x, F.Points[4].y},
                 Width, Height);
}

void TSaveControl::RefuseEmptyCrop(bool AnyPhotoPixel) const {
  // Without a photo shown there is nothing to lose, and the crop is the white it always was.
  if (!AnyPhotoPixel && FState.HasCurrent()) {
    throw EKelError(QStringLiteral("取景框不在照片上，没有可保存的内容"));
  }
}

QString TSaveControl::Encode(const QImage &Crop, TJPEGImage &Jpeg) const {
  const int Quality = FFields.Quality();
  const int Dpi = FFields.Preset().Dpi;
  const TSizeLimit Limit = FFields.Limit();
  if (!Limit.IsSet()) {
    EncodeCrop(Crop, Quality, Dpi, Jpeg);
    return {};
  }
  TFittedCrop Fitted = FitCrop(Crop, Quality, Dpi, Limit);
  Jpeg = std::move(Fitted.Jpeg);
  return FittedCropText(Fitted, Limit);
}

QStringList TSaveControl::Notes(const QString &SizeText, double OffViewShare) {
  QStringList Notes;
  if (!SizeText.isEmpty()) {
    Notes.append(SizeText);
  }
  if (OffViewShare > 0) {
    Notes.append(QStringLiteral("取景框超出照片，空白处为白色（占 %1%）")
                     .arg(std::max(1, static_cast<int>(std::lround(OffViewShare * 100)))));
  }
  return Notes;
}

QString TSaveControl::Write(TJPEGImage &Jpeg, const QString &FileName, QStringList Notes) {
  const TReplaceReport Report = Jpeg.SaveToFile(FileName, &FTrash);
  Rewritten(FileName, Report.FileName);
  Notes.prepend(QStringLiteral("已保存到 %1").arg(QFileInfo(FileName).absoluteFilePath()));
  if (Report.Replaced) {
    FHistory.Add(Report);
    UpdateUndoButton();
    Notes.append(Report.Original ? QStringLiteral("原照片已放入回收站，可以撤销这次保存")
                                 : Report.NotKept + QStringLiteral("，原照片没有保留"));
  }
  const QString Said = Notes.join(QStringLiteral("；"));
  Q_EMIT Status(Said);
  return Said;
}

void TSaveControl::Rewritten(const QString &FileName, const QString &WrittenTo) {
  FCache.DropFile(FileName);
  FCache.DropFile(WrittenTo);
  // A file that was the current photo now holds what was written: the next render reads its
  // new size.
  // The view shows it as it now is.
  if (FState.HasCurrent() &&
      QFileInfo(FileName) == QFileInfo(FState.FileList()[FState.CurIndex()])) {
    FState.Reload();
    FView.ShowPhoto(FState.CurIndex());
  }
}

void TSaveControl::UpdateUndoButton() {
  Q_EMIT UndoAvailable(!FHistory.IsEmpty());
}

} // namespace quadrel
