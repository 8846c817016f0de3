// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchConsole.h"
#include "Unit_main.h"
#include "kelLargeBuffers.h"
#include "kelTranslations.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char **argv) {
  quadrel::ReturnLargeBuffersToTheSystem();
  const quadrel::TCommandLine Line = quadrel::ParseCommandLine(quadrel::ArgumentsOf(argc, argv));
  if (Line.Mode != quadrel::TLaunchMode::Window) {
    // No display wanted or needed: the platform plugin is never loaded.
    QCoreApplication App(argc, argv);
    return quadrel::RunCommandLine(Line);
  }
  QApplication App(argc, argv);
  quadrel::LoadQtTranslations(App);
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lanshi.Quadrel"));
  // A folder or a photo to open, as a file manager or a terminal hands it over.
  const QString StartPath = Line.Positional.isEmpty() ? QString() : Line.Positional.constFirst();
  quadrel::TForm_main Form_main({}, QString(), nullptr, StartPath);
  Form_main.show();
  return App.exec();
}
