// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveControl.h"

#include "CropCut.h"
#include "CropEngine.h"
#include "MainFields.h"
#include "PhotoView.h"
#include "SizeLimit.h"
#include "WorkingState.h"
#include "kelViewCache.h"
#include "kelerror.h"
#include "kelimage.h"
#include "kelstr.h"
#include "kelwindows.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace quadrel {
TSaveControl::TSaveControl(const Ui::Form_main &Ui, const TMainFields &Fields, TWorkingState &State,
                           TViewCache &Cache, THooks Hooks)
    : FUi(Ui), FFields(Fields), FState(State), FCache(Cache), FHooks(std::move(Hooks)) {}

void TSaveControl::SaveOver() {
  const QImage Crop = CropToSave();
  TJPEGImage Jpeg;
  const QString SizeText = Encode(Crop, Jpeg);
  if (!FState.HasCurrent()) {
    throw ListIndexOutOfBounds(FState.CurIndex());
  }
  const QString Said = Write(Jpeg, FState.FileList()[FState.CurIndex()], SizeText);
  FHooks.Saved(FState.FileList()[FState.CurIndex()], Said);
  InfoBox(QStringLiteral("保存完毕"));
}

void TSaveControl::SaveAs() {
  QString Name = FLastSaveName;
  if (!FHooks.SaveName(Name)) {
    return;
  }
  FLastSaveName = Name;
  Name = EnsureExt(Name, QStringLiteral(".jpg"));
  TSelectFrame F{};
  bool AnyPhotoPixel = false;
  const QImage Crop = RenderCrop(F, AnyPhotoPixel);
  TJPEGImage Jpeg;
  const QString SizeText = Encode(Crop, Jpeg);
  FUi.Image1->ShowFrame(F);
  RefuseEmptyCrop(AnyPhotoPixel);
  const QString Said = Write(Jpeg, Name, SizeText);
  FHooks.Saved(Name, Said);
  InfoBox(QStringLiteral("保存完毕"));
}

QImage TSaveControl::CropToSave() {
  TSelectFrame F{};
  bool AnyPhotoPixel = false;
  const QImage Crop = RenderCrop(F, AnyPhotoPixel);
  FUi.Image1->ShowFrame(F);
  RefuseEmptyCrop(AnyPhotoPixel);
  return Crop;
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
    FHooks.ShowPhoto(Index);
  }
  FHooks.Status(QStringLiteral("已恢复原照片：%1").arg(Restored));
}

QImage TSaveControl::RenderCrop(TSelectFrame &F, bool &AnyPhotoPixel) {
  const int Width = FFields.OutputWidth();
  const int Height = FFields.OutputHeight();
  FState.Selector().GetFrame(F);
  FHooks.DrawClean(F);
  const TCrop Crop = CutCrop(FUi.Image1->Bitmap(), QPoint(0, 0),
                             {F.Left, F.Top, F.Points[4].x, F.Points[4].y}, Width, Height);
  AnyPhotoPixel = Crop.AnyPhotoPixel;
  return Crop.Picture;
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

QString TSaveControl::Write(TJPEGImage &Jpeg, const QString &FileName, const QString &SizeText) {
  const TReplaceReport Report = Jpeg.SaveToFile(FileName, &FTrash);
  Rewritten(FileName, Report.FileName);
  QStringList Notes;
  if (!SizeText.isEmpty()) {
    Notes.append(SizeText);
  }
  if (Report.Replaced) {
    FHistory.Add(Report);
    UpdateUndoButton();
    Notes.append(Report.Original ? QStringLiteral("原照片已放入回收站，可以撤销这次保存")
                                 : Report.NotKept + QStringLiteral("，原照片没有保留"));
  }
  if (Notes.isEmpty()) {
    return {};
  }
  const QString Said = Notes.join(QStringLiteral("；"));
  FHooks.Status(Said);
  return Said;
}

void TSaveControl::Rewritten(const QString &FileName, const QString &WrittenTo) {
  FCache.DropFile(FileName);
  FCache.DropFile(WrittenTo);
  // A file that was the current photo now holds what was written: the next render reads its
  // new size.
  if (FState.HasCurrent() &&
      QFileInfo(FileName) == QFileInfo(FState.FileList()[FState.CurIndex()])) {
    FState.Reload();
  }
}

void TSaveControl::UpdateUndoButton() {
  FUi.Button8->setEnabled(!FHistory.IsEmpty());
}

} // namespace quadrel
