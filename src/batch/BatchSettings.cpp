// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchSettings.h"

#include "BatchNames.h"
#include "CropCut.h"
#include "kelerror.h"

#include <QFileInfo>

namespace quadrel {

void ApplyPreset(TBatchSettings &Settings, const TSizePreset &Preset) {
  Settings.Width = Preset.Width;
  Settings.Height = Preset.Height;
  Settings.Dpi = Preset.Dpi;
  Settings.Rule = Preset.Rule;
  Settings.Limit = {Preset.MinKb, Preset.MaxKb};
  Settings.Preset = &Preset;
}

QString OutputFolderOf(const TBatchSettings &Settings) {
  if (Settings.OverwriteOriginals) {
    return Settings.InputFolder;
  }
  if (!Settings.OutputFolder.isEmpty()) {
    return Settings.OutputFolder;
  }
  QString Input = Settings.InputFolder;
  while (Input.size() > 1 && Input.endsWith(u'/')) {
    Input.chop(1);
  }
  return Input + (Input.endsWith(u'/') ? QString() : QStringLiteral("/")) +
         QStringLiteral("证件照");
}

void CheckSettings(const TBatchSettings &Settings) {
  if (Settings.InputFolder.isEmpty() || !QFileInfo(Settings.InputFolder).isDir()) {
    throw EKelError(QStringLiteral("照片文件夹不存在：%1").arg(Settings.InputFolder));
  }
  if (Settings.Width < 1 || Settings.Width > MaxCropSide || Settings.Height < 1 ||
      Settings.Height > MaxCropSide) {
    throw EKelError(QStringLiteral("图片的宽和高必须在 1 到 %1 像素之间").arg(MaxCropSide));
  }
  if (Settings.Quality < 1 || Settings.Quality > 100) {
    throw EKelError(QStringLiteral("保存质量必须在 1 到 100 之间"));
  }
  if (Settings.Limit.MinKb < 0 || Settings.Limit.MinKb > MaxLimitKb || Settings.Limit.MaxKb < 0 ||
      Settings.Limit.MaxKb > MaxLimitKb) {
    throw EKelError(QStringLiteral("文件大小的界限必须在 1 到 %1 KB 之间").arg(MaxLimitKb));
  }
  if (Settings.Limit.MinKb > 0 && Settings.Limit.MaxKb > 0 &&
      Settings.Limit.MinKb > Settings.Limit.MaxKb) {
    throw EKelError(QStringLiteral("文件大小的下限不能大于上限"));
  }
  if (Settings.Jobs < 0 || Settings.Jobs > MaxBatchJobs) {
    throw EKelError(QStringLiteral("线程数必须在 1 到 %1 之间").arg(MaxBatchJobs));
  }
  if (Settings.Dpi < 0 || Settings.Dpi > 65535) {
    throw EKelError(QStringLiteral("打印分辨率必须在 0 到 65535 之间"));
  }
  if (!Settings.OverwriteOriginals) {
    const QString Problem = NamePatternProblem(Settings.NamePattern);
    if (!Problem.isEmpty()) {
      throw EKelError(Problem);
    }
  }
}

} // namespace quadrel
