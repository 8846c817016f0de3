// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchConsole.h"
#include "Unit_main.h"
#include "kelLargeBuffers.h"
#include "kelTranslations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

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
  if (!Line.Camera.isEmpty() || Line.AutoCapture) {
    if (!Line.Camera.isEmpty()) {
      quadrel::UseCameraSource(Line.Camera);
    }
    quadrel::TForm1::SetAutoCaptureDefault(Line.AutoCapture);
    // Once the main window is up: the camera window is modal over it.
    QTimer::singleShot(0, &Form_main, [&Form_main] { Form_main.Button6Click(); });
  }
  return App.exec();
}
