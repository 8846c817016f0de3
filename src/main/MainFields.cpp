// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainFields.h"

#include "kelerror.h"

#include <QComboBox>
#include <QLineEdit>

namespace quadrel {

int OutputSide(const QLineEdit *Edit) {
  const int Side = StrToInt(Edit->text());
  if (Side < 1 || Side > MaxSide) {
    throw EKelError(QStringLiteral("图片的宽和高必须在 1 到 %1 像素之间").arg(MaxSide));
  }
  return Side;
}

const TSizePreset &ChosenPreset(const QComboBox *Box) {
  return SizePresets()[static_cast<std::size_t>(Box->currentIndex())];
}

} // namespace quadrel
