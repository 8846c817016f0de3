// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckControl.h"

#include "CheckDialog.h"
#include "MainFields.h"
#include "MatteSetup.h"
#include "SaveControl.h"
#include "SizePresets.h"
#include "WorkingState.h"
#include "kelerror.h"
#include "kelwindows.h"

namespace quadrel {
namespace {

const QString CheckingText = QStringLiteral("正在检查规格……");

} // namespace

TCheckControl::TCheckControl(QWidget *Window, const TMainFields &Fields, const TWorkingState &State,
                             std::shared_ptr<TFaceModels> Models)
    : FWindow(Window), FFields(Fields), FState(State),
      FCheck(this, std::move(Models),
             [this](const TCheckRequest &Request, const TCheckReport &Report) {
               RunHandler([&] { Done(Request, Report); });
             }) {}

TCheckRules TCheckControl::Rules() const {
  return CheckRulesOf(FFields.Preset(), FFields.OutputWidth(), FFields.OutputHeight());
}

namespace {

// The 底色 entry that gives the preset's own backdrop, when the photo's does not meet it.
QString BackdropHint(const TCheckReport &Report, const TSizePreset &Preset) {
  if (!Report.FailedNames().contains(QStringLiteral("背景颜色"))) {
    return {};
  }
  for (const TBackgroundEntry &Entry : BackgroundEntries) {
    const QString Name = QString::fromUtf8(Entry.Name);
    if (const std::optional<unsigned> Shade = PresetShade(Preset, Name)) {
      return QStringLiteral("；底色选“%1”可换成 %2").arg(Name, ColourName(*Shade));
    }
  }
  return {};
}

} // namespace

TCheckRequest TCheckControl::Shown(bool AfterSave) const {
  return {FState.FileList()[FState.CurIndex()], FState.CurIndex(), AfterSave,
          FFields.Preset().Name.toString(), QSize(FFields.OutputWidth(), FFields.OutputHeight())};
}

void TCheckControl::CheckShown(TSaveControl &Save) {
  if (!FState.HasCurrent()) {
    Q_EMIT Status(QStringLiteral("没有照片，不能检查"));
    return;
  }
  QRect Inside;
  const QImage Crop = Save.CropToSave(&Inside);
  // Encoded as a save would write it, so the file's density and size are checked too.
  FCheck.CheckCrop(Shown(false), Crop, FFields.Quality(), FFields.Preset().Dpi, Rules(), Inside);
  Q_EMIT Status(CheckingText);
}

void TCheckControl::Saved(const QString &FileName, const QString &Said, QRect Inside) {
  if (FFields.IsCustomPreset() || !FState.HasCurrent()) {
    return;
  }
  FSaid = Said;
  FCheck.CheckFile(Shown(true), FileName, Rules(), Inside);
}

void TCheckControl::Done(const TCheckRequest &Request, const TCheckReport &Report) {
  // The user may have moved on to another photo meanwhile, or chosen other rules: a report by
  // the old ones would stand under the new preset's name.
  if (!FState.HasCurrent() || FState.CurIndex() != Request.Index ||
      FState.FileList()[Request.Index] != Request.FileName ||
      FFields.Preset().Name.toString() != Request.Preset || FFields.TypedSize() != Request.Size) {
    if (FShown == CheckingText) {
      Q_EMIT Status(QString());
    }
    return;
  }
  const QString Summary = CheckSummary(Report);
  if (Request.AfterSave) {
    const QString Hint = BackdropHint(Report, FFields.Preset());
    const bool Untouched = !FSaid.isEmpty() && FShown == FSaid;
    Q_EMIT Status((Untouched ? FSaid + QStringLiteral("；") + Summary : Summary) + Hint);
    return;
  }
  Q_EMIT Status(Summary);
  if (!FDialog) {
    FDialog = new TCheckDialog(FWindow);
  }
  FDialog->ShowReport(FFields.Preset().Name.toString(), Report);
}

} // namespace quadrel
