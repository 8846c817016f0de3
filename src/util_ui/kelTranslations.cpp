// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quadrel {

QTranslator *LoadQtTranslations(QCoreApplication &App) {
  auto *Translator = new QTranslator(&App);
  if (!Translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(Translator)) {
    delete Translator;
    return nullptr;
  }
  return Translator;
}

} // namespace quadrel
