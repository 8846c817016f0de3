// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;
class QTranslator;

namespace quadrel {

// Qt's own dialogs and buttons (the folder chooser, Save As, the colour picker, "Close") in
// Chinese, as the rest of the program speaks: qtbase_zh_CN from Qt's translations folder
// (Debian's qt6-translations-l10n). The translator is App's; null, and English dialogs, when it
// is not installed.
QTranslator *LoadQtTranslations(QCoreApplication &App);

} // namespace quadrel
