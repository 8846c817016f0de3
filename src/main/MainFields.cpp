// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainFields.h"

#include "BackgroundChoice.h"
#include "kelerror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

namespace quadrel {
namespace {

std::optional<int> TypedInteger(const QString &Text) {
  try {
    return StrToInt(Text);
  } catch (const EKelError &) {
    return std::nullopt;
  }
}

// An empty field leaves its side open.
int LimitKb(const QString &Field) {
  const QString Text = Field.trimmed();
  if (Text.isEmpty()) {
    return 0;
  }
  const int Kb = StrToInt(Text);
  if (Kb < 1 || Kb > MaxLimitKb) {
    throw EKelError(QStringLiteral("文件大小的界限必须在 1 到 %1 KB 之间").arg(MaxLimitKb));
  }
  return Kb;
}

} // namespace

int OutputSide(const QString &Text) {
  const int Side = StrToInt(Text);
  if (Side < 1 || Side > MaxSide) {
    throw EKelError(QStringLiteral("图片的宽和高必须在 1 到 %1 像素之间").arg(MaxSide));
  }
  return Side;
}

TSizeLimit LimitOf(const QString &MinKb, const QString &MaxKb) {
  const TSizeLimit Limit{LimitKb(MinKb), LimitKb(MaxKb)};
  if (Limit.MinKb > 0 && Limit.MaxKb > 0 && Limit.MinKb > Limit.MaxKb) {
    throw EKelError(QStringLiteral("文件大小的下限不能大于上限"));
  }
  return Limit;
}

QString TMainFields::Folder() const {
  return F.Folder->text();
}

int TMainFields::Width() const {
  return StrToInt(F.Width->text());
}

int TMainFields::Height() const {
  return StrToInt(F.Height->text());
}

std::optional<QSize> TMainFields::TypedSize() const {
  const std::optional<int> W = TypedInteger(F.Width->text());
  const std::optional<int> H = TypedInteger(F.Height->text());
  if (!W || !H) {
    return std::nullopt;
  }
  return QSize(*W, *H);
}

int TMainFields::OutputWidth() const {
  return OutputSide(F.Width->text());
}

int TMainFields::OutputHeight() const {
  return OutputSide(F.Height->text());
}

int TMainFields::Quality() const {
  return StrToInt(F.Quality->text());
}

TSizeLimit TMainFields::Limit() const {
  return LimitOf(F.MinKb->text(), F.MaxKb->text());
}

int TMainFields::PresetIndex() const {
  return F.Preset->currentIndex();
}

const TSizePreset &TMainFields::Preset() const {
  return SizePresets()[static_cast<std::size_t>(PresetIndex())];
}

bool TMainFields::IsCustomPreset() const {
  return &Preset() == &SizePresets().back();
}

std::optional<QRgb> TMainFields::Background() const {
  return BackgroundOf(F.Background);
}

bool TMainFields::Automatic() const {
  return F.Automatic->isChecked();
}

bool TMainFields::AsShown() const {
  return F.AsShown->isChecked();
}

int TMainFields::Zoom() const {
  return F.Zoom->value();
}

} // namespace quadrel
